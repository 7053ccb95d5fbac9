#pragma once

#include "corvane_crypto/src/bytes/secret.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace corvane {

using Seed = SecretArray<64>;

// Every cryptographic choice of the system: HKDF-SHA256 key derivation under versioned labels,
// XChaCha20-Poly1305 sealed boxes bound to their ids, and the owner's Ed25519 public key.
// The operations are pure and take microseconds on card-sized inputs, so they are synchronous;
// callers that handle large data (attachments) run them on a worker thread.
class CorvaneCryptoCore {
public:
    static constexpr std::size_t keySize = 32;
    static constexpr std::size_t nonceSize = 24;
    static constexpr std::size_t tagSize = 16;
    static constexpr std::size_t minBoxSize = nonceSize + tagSize;
    static constexpr std::uint32_t formatVersion = 1;

    // HKDF-SHA256 with an empty salt, `label` as info, 32 bytes of output.
    static Key deriveKey(QStringView label, std::span<const std::uint8_t> inputKey);
    static Key deriveRootKey(const Seed& seed);
    static Key deriveOwnerSeed(const Key& rootKey);
    static Key deriveVaultKey(const Key& rootKey, QStringView vaultId);
    static std::array<std::uint8_t, 32> ownerPublicKey(const Key& ownerSeed);

    static QByteArray buildAad(QStringView vaultId, QStringView cardId, std::int64_t revision);
    static QByteArray buildAttachmentAad(QStringView vaultId, QStringView attachmentId);

    static QByteArray encrypt(QStringView vaultId, QStringView cardId, std::int64_t revision,
                              QByteArrayView plaintext, std::span<const std::uint8_t> key);
    static QByteArray decrypt(QStringView vaultId, QStringView cardId, std::int64_t revision,
                              QByteArrayView box, std::span<const std::uint8_t> key);
    static QByteArray encryptAttachment(QStringView vaultId, QStringView attachmentId,
                                        QByteArrayView plaintext,
                                        std::span<const std::uint8_t> key);
    static QByteArray decryptAttachment(QStringView vaultId, QStringView attachmentId,
                                        QByteArrayView box, std::span<const std::uint8_t> key);
    // Whether `decryptAttachment` would succeed, found by checking the tag alone: a receiver
    // checks large contents without decrypting them.
    static bool attachmentOpens(QStringView vaultId, QStringView attachmentId, QByteArrayView box,
                                std::span<const std::uint8_t> key);

    // The building blocks under the operations above, open for the published test vectors.
    static QByteArray seal(QByteArrayView plaintext, QByteArrayView aad,
                           std::span<const std::uint8_t> key,
                           std::span<const std::uint8_t, nonceSize> nonce);
    static QByteArray open(QByteArrayView box, QByteArrayView aad,
                           std::span<const std::uint8_t> key);
    // Whether `open` would succeed; the tag is checked, nothing decrypted.
    static bool opens(QByteArrayView box, QByteArrayView aad, std::span<const std::uint8_t> key);
    // HKDF-SHA256 with 32 bytes of output; an empty `salt` is HMAC's zero key.
    static Key hkdfSha256(std::span<const std::uint8_t> inputKey, QByteArrayView info,
                          QByteArrayView salt = {});
};

} // namespace corvane
