#pragma once

#include "corvane_crypto/src/bytes/secret.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace corvane::backup {

// The backup file's fixed parts and its two seals; docs/backup.md describes the layout.

inline constexpr QByteArrayView magic = "CVNBACKU";
inline constexpr std::uint32_t version = 1;
inline constexpr qsizetype headerSize = 64;
inline constexpr QByteArrayView recordMarker = "\x89"
                                               "CVNREC\n";
inline constexpr qsizetype sizeFieldSize = 4;
inline constexpr qsizetype oneTimeKeySize = 32;
inline constexpr qsizetype contentsTagSize = 16;
inline constexpr qsizetype minBoxSize = 24 + 16 + oneTimeKeySize + 2; // nonce, tag, key, "{}"
inline constexpr qsizetype maxBoxSize = 1 << 20;
// A sync message carries at most 2 GiB, so no stored attachment is larger.
inline constexpr qint64 maxSealedSize = qint64(1) << 31;

using OwnerKeyBytes = std::array<std::uint8_t, 32>;

struct Header {
    std::uint32_t version = backup::version;
    OwnerKeyBytes ownerKey{};
    std::array<std::uint8_t, 16> salt{};
};

// A header for `ownerKey` with a fresh salt.
Header newHeader(const OwnerKeyBytes& ownerKey);
QByteArray writeHeader(const Header& header);
// None when the bytes are not a backup header (short, or another magic).
std::optional<Header> readHeader(QByteArrayView bytes);

// The file's key: HKDF of the root key under the header's bytes.
Key fileKey(const Key& rootKey, QByteArrayView headerBytes);

// One record as written: marker, size, box. The box holds a fresh one-time key and `body`;
// `contentsTag` is the tag that must follow `contents` (empty when there are none).
struct SealedRecord {
    QByteArray frame;
    QByteArray contentsTag;
};
SealedRecord sealRecord(const Key& key, const nlohmann::ordered_json& body,
                        QByteArrayView contents);

// The body of a box, with the one-time key for the contents after it; none when the box does
// not open or holds no JSON object.
struct OpenedRecord {
    nlohmann::ordered_json body;
    SecretArray<oneTimeKeySize> oneTimeKey;
};
std::optional<OpenedRecord> openRecord(const Key& key, QByteArrayView box);

// Poly1305 over the contents, fed in pieces.
class ContentsTag {
public:
    explicit ContentsTag(const SecretArray<oneTimeKeySize>& oneTimeKey);
    ~ContentsTag();
    ContentsTag(const ContentsTag&) = delete;
    ContentsTag& operator=(const ContentsTag&) = delete;

    void add(QByteArrayView bytes);
    QByteArray finish();
    bool matches(QByteArrayView tag);

private:
    alignas(16) std::array<unsigned char, 256> m_state{};
};

} // namespace corvane::backup
