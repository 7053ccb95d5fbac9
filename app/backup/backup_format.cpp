/*
 * Encodes and decodes the header and the records of a backup, without touching a file. Each file
 * has its own key, derived from the root key and the header. A record's body is encrypted together
 * with a fresh one-time key, and that key authenticates the contents stored after the box. Opening
 * the box gives the key back, so that a reader can recompute the tag. The contents are only
 * authenticated here, not encrypted.
 */
#include "app/backup/backup_format.h"

#include "corvane_crypto/src/crypto/corvane_crypto_core.h"
#include "corvane_crypto/src/crypto/random.h"

#include <QtEndian>

#include <cstring>
#include <sodium.h>

namespace corvane::backup {

namespace {

constexpr QByteArrayView keyLabel = "corvane:v1:backup";

// The asserts stop the build if libsodium's state does not fit the size or alignment of m_state.
crypto_onetimeauth_state* authState(std::array<unsigned char, 256>& storage) {
    static_assert(sizeof(crypto_onetimeauth_state) <= 256);
    static_assert(alignof(crypto_onetimeauth_state) <= 16);
    return reinterpret_cast<crypto_onetimeauth_state*>(storage.data());
}

} // namespace

Header newHeader(const OwnerKeyBytes& ownerKey) {
    Header header;
    header.ownerKey = ownerKey;
    randomBytes(header.salt);
    return header;
}

QByteArray writeHeader(const Header& header) {
    // Magic fills bytes 0 to 7, the version 8 to 11, the owner key 12 to 43 and the salt 44 to 59.
    // The last four stay zero, but enter the file key like the rest.
    QByteArray bytes(headerSize, '\0');
    char* out = bytes.data();
    std::memcpy(out, magic.data(), magic.size());
    qToLittleEndian<std::uint32_t>(header.version, out + 8);
    std::memcpy(out + 12, header.ownerKey.data(), header.ownerKey.size());
    std::memcpy(out + 44, header.salt.data(), header.salt.size());
    return bytes;
}

std::optional<Header> readHeader(QByteArrayView bytes) {
    if (bytes.size() < headerSize || !bytes.startsWith(magic))
        return std::nullopt;
    Header header;
    // Passed on without a check: the caller decides which versions it accepts.
    header.version = qFromLittleEndian<std::uint32_t>(bytes.data() + 8);
    std::memcpy(header.ownerKey.data(), bytes.data() + 12, header.ownerKey.size());
    std::memcpy(header.salt.data(), bytes.data() + 44, header.salt.size());
    return header;
}

Key fileKey(const Key& rootKey, QByteArrayView headerBytes) {
    // The whole header enters the derivation, so a change to its version, owner or salt gives
    // another key, under which no record opens.
    return CorvaneCryptoCore::hkdfSha256(rootKey.bytes(), keyLabel, headerBytes);
}

SealedRecord sealRecord(const Key& key, const nlohmann::ordered_json& body,
                        QByteArrayView contents) {
    SecretArray<oneTimeKeySize> oneTimeKey;
    // Poly1305 needs a new key for each message; reusing one would let tags be forged.
    randomBytes(std::span<std::uint8_t>(oneTimeKey.data(), oneTimeKey.size()));
    const std::string json = body.dump();
    // The key comes first at a fixed length, so openRecord can split the two without a separator.
    // A body of "{}" makes 34 bytes, and 74 with nonce and tag, which is minBoxSize.
    QByteArray plain(oneTimeKeySize + qsizetype(json.size()), Qt::Uninitialized);
    std::memcpy(plain.data(), oneTimeKey.data(), oneTimeKeySize);
    std::memcpy(plain.data() + oneTimeKeySize, json.data(), json.size());

    std::array<std::uint8_t, CorvaneCryptoCore::nonceSize> nonce;
    randomBytes(nonce);
    const QByteArray box = CorvaneCryptoCore::seal(plain, {}, key.bytes(), nonce);
    // It held the one-time key and the body in the clear.
    wipe(plain);

    SealedRecord record;
    record.frame.reserve(recordMarker.size() + sizeFieldSize + box.size());
    record.frame.append(recordMarker);
    char size[sizeFieldSize];
    qToLittleEndian<std::uint32_t>(std::uint32_t(box.size()), size);
    record.frame.append(size, sizeFieldSize);
    record.frame.append(box);
    if (!contents.isEmpty()) {
        ContentsTag tag(oneTimeKey);
        tag.add(contents);
        record.contentsTag = tag.finish();
    }
    return record;
}

std::optional<OpenedRecord> openRecord(const Key& key, QByteArrayView box) {
    QByteArray plain;
    try {
        plain = CorvaneCryptoCore::open(box, {}, key.bytes());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::optional<OpenedRecord> opened;
    if (plain.size() > oneTimeKeySize) {
        // With exceptions off, broken JSON gives a discarded value, which is no object and so ends
        // as none.
        auto body = nlohmann::ordered_json::parse(plain.begin() + oneTimeKeySize, plain.end(),
                                                  nullptr, false);
        if (body.is_object()) {
            opened.emplace();
            opened->body = std::move(body);
            std::memcpy(opened->oneTimeKey.data(), plain.constData(), oneTimeKeySize);
        }
    }
    wipe(plain);
    return opened;
}

ContentsTag::ContentsTag(const SecretArray<oneTimeKeySize>& oneTimeKey) {
    ensureSodium();
    crypto_onetimeauth_init(authState(m_state), oneTimeKey.data());
}

ContentsTag::~ContentsTag() {
    // The state is derived from the one-time key and must not stay in memory.
    sodium_memzero(m_state.data(), m_state.size());
}

void ContentsTag::add(QByteArrayView bytes) {
    crypto_onetimeauth_update(authState(m_state),
                              reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<unsigned long long>(bytes.size()));
}

// Ends the computation: after this or matches, which calls it, the object takes no more bytes and
// gives no second tag.
QByteArray ContentsTag::finish() {
    QByteArray tag(contentsTagSize, Qt::Uninitialized);
    crypto_onetimeauth_final(authState(m_state), reinterpret_cast<unsigned char*>(tag.data()));
    return tag;
}

bool ContentsTag::matches(QByteArrayView tag) {
    const QByteArray computed = finish();
    // The length is tested first because crypto_verify_16 reads exactly 16 bytes; it compares in
    // constant time.
    return tag.size() == contentsTagSize &&
           crypto_verify_16(reinterpret_cast<const unsigned char*>(computed.constData()),
                            reinterpret_cast<const unsigned char*>(tag.data())) == 0;
}

} // namespace corvane::backup
