/*
 * Derives 32-byte keys and seals and opens authenticated boxes with libsodium. Keys form a chain:
 * a 64-byte seed gives the root key, which in turn gives the owner seed and a key per vault, each
 * step passing through hkdfSha256 under its own label. Card and attachment operations turn their
 * ids into associated data (AAD), then hand over to seal, open or opens, which share one box
 * layout of nonce, ciphertext and tag. Nothing is kept between calls.
 */
#include "corvane_crypto/src/crypto/corvane_crypto_core.h"

#include "common/errors.h"
#include "corvane_crypto/src/bytes/bytes.h"
#include "corvane_crypto/src/crypto/random.h"

#include <sodium.h>

namespace corvane {

namespace {

const unsigned char* bytesOf(QByteArrayView view) {
    return reinterpret_cast<const unsigned char*>(view.data());
}

// libsodium takes the key as a bare pointer and reads 32 bytes from it, so a shorter span would be
// read past its end. The spans here carry their length only at run time, hence a check at run
// time.
void requireKey(std::span<const std::uint8_t> key) {
    if (key.size() != CorvaneCryptoCore::keySize)
        throw ArgumentError("key", "must be 32 bytes long");
}

} // namespace

// Two HMAC passes share one state: the salt keys a pass over inputKey to give prk, then prk keys a
// pass over info to give the result.
Key CorvaneCryptoCore::hkdfSha256(std::span<const std::uint8_t> inputKey, QByteArrayView info,
                                  QByteArrayView salt) {
    ensureSodium();
    // Extract: HMAC pads a zero-length salt exactly like 32 zero bytes.
    SecretArray<crypto_auth_hmacsha256_BYTES> prk;
    crypto_auth_hmacsha256_state state;
    const unsigned char noSalt = 0; // libsodium takes no null key, even of length 0
    crypto_auth_hmacsha256_init(&state, salt.isEmpty() ? &noSalt : bytesOf(salt),
                                static_cast<std::size_t>(salt.size()));
    crypto_auth_hmacsha256_update(&state, inputKey.data(), inputKey.size());
    crypto_auth_hmacsha256_final(&state, prk.data());

    // Expand: 32 bytes is exactly the first block, T(1) = HMAC(PRK, info || 0x01).
    Key okm;
    const unsigned char counter = 1;
    crypto_auth_hmacsha256_init(&state, prk.data(), prk.size());
    crypto_auth_hmacsha256_update(&state, bytesOf(info), static_cast<std::size_t>(info.size()));
    crypto_auth_hmacsha256_update(&state, &counter, 1);
    crypto_auth_hmacsha256_final(&state, okm.data());
    // The state is a plain struct that does not clear itself, and it still holds values computed
    // from the key.
    wipeMemory(&state, sizeof state);
    return okm;
}

Key CorvaneCryptoCore::deriveKey(QStringView label, std::span<const std::uint8_t> inputKey) {
    return hkdfSha256(inputKey, utf8Bytes(label));
}

// The label is part of the HMAC input, so changing even one character gives a different root key
// and, with it, a different owner seed and different vault keys.
Key CorvaneCryptoCore::deriveRootKey(const Seed& seed) {
    return deriveKey(u"corvane:v1:root", seed.bytes());
}

Key CorvaneCryptoCore::deriveOwnerSeed(const Key& rootKey) {
    return deriveKey(u"corvane:v1:owner", rootKey.bytes());
}

// The id becomes the end of the label, so vault "a1" is derived under "corvane:v1:vault:a1" and
// each vault id has a key of its own.
Key CorvaneCryptoCore::deriveVaultKey(const Key& rootKey, QStringView vaultId) {
    return deriveKey(QStringLiteral("corvane:v1:vault:") + vaultId.toString(), rootKey.bytes());
}

// The same seed gives the same key pair each time. libsodium writes the secret half too, so it
// needs a buffer, but only the public half is returned.
std::array<std::uint8_t, 32> CorvaneCryptoCore::ownerPublicKey(const Key& ownerSeed) {
    ensureSodium();
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> publicKey{};
    SecretArray<crypto_sign_SECRETKEYBYTES> secretKey;
    crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), ownerSeed.data());
    return publicKey;
}

// The ids and revision are authenticated but not stored in the box, so whoever opens it must
// supply the same values. With two 36-character ASCII ids the result is 36 + 36 + 8 + 4 = 84
// bytes.
QByteArray CorvaneCryptoCore::buildAad(QStringView vaultId, QStringView cardId,
                                       std::int64_t revision) {
    return utf8Bytes(vaultId) + utf8Bytes(cardId) + uint64Be(revision) + uint32Be(formatVersion);
}

QByteArray CorvaneCryptoCore::buildAttachmentAad(QStringView vaultId, QStringView attachmentId) {
    return utf8Bytes(vaultId) + utf8Bytes(attachmentId) + uint32Be(formatVersion);
}

// The box is the 24-byte nonce, the ciphertext and the 16-byte tag, in that order: 100 bytes of
// plaintext give 140, with the ciphertext at offset 24 and the tag at 124. A nonce must not be
// used twice with the same key, which is left to the caller.
QByteArray CorvaneCryptoCore::seal(QByteArrayView plaintext, QByteArrayView aad,
                                   std::span<const std::uint8_t> key,
                                   std::span<const std::uint8_t, nonceSize> nonce) {
    ensureSodium();
    requireKey(key);
    QByteArray box(static_cast<qsizetype>(nonceSize + tagSize) + plaintext.size(),
                   Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(box.data());
    // The nonce is no secret and travels in front, so opening needs only the key and the
    // associated data.
    std::copy(nonce.begin(), nonce.end(), out);
    unsigned long long sealedLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out + nonceSize, &sealedLength, bytesOf(plaintext),
                                               static_cast<std::size_t>(plaintext.size()),
                                               bytesOf(aad), static_cast<std::size_t>(aad.size()),
                                               nullptr, nonce.data(), key.data());
    return box;
}

QByteArray CorvaneCryptoCore::open(QByteArrayView box, QByteArrayView aad,
                                   std::span<const std::uint8_t> key) {
    ensureSodium();
    // This comes before the subtractions below, which would go below zero for a shorter box. A box
    // of exactly 40 bytes is valid and holds an empty plaintext.
    if (static_cast<std::size_t>(box.size()) < minBoxSize)
        throw ArgumentError("box", "must be at least 40 bytes long");
    requireKey(key);
    QByteArray plaintext(box.size() - static_cast<qsizetype>(minBoxSize), Qt::Uninitialized);
    unsigned long long plainLength = 0;
    const unsigned char* in = bytesOf(box);
    // The nonce is read from the start of the box, and the ciphertext and tag are passed together.
    // A wrong key, wrong associated data or a changed byte all end in the same exception, so no
    // plaintext is returned.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plaintext.data()), &plainLength, nullptr,
            in + nonceSize, static_cast<std::size_t>(box.size()) - nonceSize, bytesOf(aad),
            static_cast<std::size_t>(aad.size()), in, key.data()) != 0)
        throw AuthenticationError("The sealed data could not be authenticated");
    return plaintext;
}

// A short box or a tag that does not match gives false, but a key of the wrong length still
// throws.
bool CorvaneCryptoCore::opens(QByteArrayView box, QByteArrayView aad,
                              std::span<const std::uint8_t> key) {
    ensureSodium();
    if (static_cast<std::size_t>(box.size()) < minBoxSize)
        return false;
    requireKey(key);
    const unsigned char* in = bytesOf(box);
    // The detached call wants the tag apart from the ciphertext: a 140-byte box has 100 bytes of
    // ciphertext, so the tag starts at 24 + 100 = 124.
    const std::size_t cipherLength = static_cast<std::size_t>(box.size()) - minBoxSize;
    // No output buffer: libsodium then checks the tag and decrypts nothing.
    return crypto_aead_xchacha20poly1305_ietf_decrypt_detached(
               nullptr, nullptr, in + nonceSize, cipherLength, in + nonceSize + cipherLength,
               bytesOf(aad), static_cast<std::size_t>(aad.size()), in, key.data()) == 0;
}

QByteArray CorvaneCryptoCore::encrypt(QStringView vaultId, QStringView cardId,
                                      std::int64_t revision, QByteArrayView plaintext,
                                      std::span<const std::uint8_t> key) {
    std::array<std::uint8_t, nonceSize> nonce;
    // A fresh random nonce for each box: 24 bytes are enough for random choice without keeping a
    // counter, and sealing the same card twice gives different boxes.
    randomBytes(nonce);
    return seal(plaintext, buildAad(vaultId, cardId, revision), key, nonce);
}

QByteArray CorvaneCryptoCore::decrypt(QStringView vaultId, QStringView cardId,
                                      std::int64_t revision, QByteArrayView box,
                                      std::span<const std::uint8_t> key) {
    return open(box, buildAad(vaultId, cardId, revision), key);
}

QByteArray CorvaneCryptoCore::encryptAttachment(QStringView vaultId, QStringView attachmentId,
                                                QByteArrayView plaintext,
                                                std::span<const std::uint8_t> key) {
    std::array<std::uint8_t, nonceSize> nonce;
    randomBytes(nonce);
    return seal(plaintext, buildAttachmentAad(vaultId, attachmentId), key, nonce);
}

QByteArray CorvaneCryptoCore::decryptAttachment(QStringView vaultId, QStringView attachmentId,
                                                QByteArrayView box,
                                                std::span<const std::uint8_t> key) {
    return open(box, buildAttachmentAad(vaultId, attachmentId), key);
}

bool CorvaneCryptoCore::attachmentOpens(QStringView vaultId, QStringView attachmentId,
                                        QByteArrayView box, std::span<const std::uint8_t> key) {
    return opens(box, buildAttachmentAad(vaultId, attachmentId), key);
}

} // namespace corvane
