/*
 * Provides the cryptography of a channel whose ends prove an owner's key: peer tags, key
 * agreement, signed proofs and sealed messages. Each end's ChannelOffer holds a fresh key pair and
 * nonce; the two handshakes are hashed into a transcript, which salts the channel keys and is what
 * the proofs sign. ChannelCipher then seals and opens under one such key, with a message counter
 * as the nonce, so messages must be opened in the order they were sealed, without gaps.
 */
#include "corvane_crypto/src/channel/channel_crypto.h"

#include "common/errors.h"
#include "corvane_crypto/src/bytes/bytes.h"
#include "corvane_crypto/src/crypto/corvane_crypto_core.h"
#include "corvane_crypto/src/crypto/random.h"

#include <cstring>
#include <sodium.h>

namespace corvane {

namespace {

// Both ends must use the same labels, as these go into the hashes, keys and signatures. Separate
// labels keep a value made for one purpose from passing for another.
constexpr QByteArrayView transcriptLabel("corvane:v1:channel");
constexpr QByteArrayView clientToServerLabel("corvane:v1:channel:client-to-server");
constexpr QByteArrayView serverToClientLabel("corvane:v1:channel:server-to-client");
constexpr QByteArrayView tagKeyLabel("corvane:v1:peer-tag");

QByteArrayView tagLabel(PeerTagPurpose purpose) {
    switch (purpose) {
    case PeerTagPurpose::clientHandshake:
        return "corvane:v1:peer-tag:client-handshake";
    case PeerTagPurpose::serverHandshake:
        return "corvane:v1:peer-tag:server-handshake";
    case PeerTagPurpose::notification:
        break;
    }
    return "corvane:v1:peer-tag:notification";
}

QByteArrayView proofLabel(ChannelRole signer) {
    return signer == ChannelRole::client ? QByteArrayView("corvane:v1:channel:client-proof")
                                         : QByteArrayView("corvane:v1:channel:server-proof");
}

// The signer's role is part of the signed bytes, so a client's proof sent back to it does not
// verify as the server's.
QByteArray signedMessage(ChannelRole signer, const TranscriptHash& transcript) {
    QByteArray message = proofLabel(signer).toByteArray();
    message.append(reinterpret_cast<const char*>(transcript.data()), qsizetype(transcript.size()));
    return message;
}

const unsigned char* bytesOf(QByteArrayView view) {
    return reinterpret_cast<const unsigned char*>(view.data());
}

// The length in front fixes where each part ends: "ab", "c" and "a", "bc" hash differently
// although their bytes join to the same text. A part's size must fit in 32 bits.
void hashPart(crypto_hash_sha256_state& state, QByteArrayView part) {
    const QByteArray length = uint32Be(std::uint32_t(part.size()));
    crypto_hash_sha256_update(&state, bytesOf(length), std::size_t(length.size()));
    crypto_hash_sha256_update(&state, bytesOf(part), std::size_t(part.size()));
}

} // namespace

// The tag key is derived from the seed under its own label, so tags are not computed with the
// signing seed itself.
OwnerKey OwnerKey::fromSeed(const Key& seed) {
    return {seed, CorvaneCryptoCore::ownerPublicKey(seed),
            CorvaneCryptoCore::hkdfSha256(seed.bytes(), tagKeyLabel)};
}

PeerTag peerTag(const OwnerKey& owner, PeerTagPurpose purpose, QByteArrayView message) {
    ensureSodium();
    const QByteArrayView label = tagLabel(purpose);
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, owner.tagKey.data(), owner.tagKey.size());
    // No length is needed after the label, since none of the three labels is the beginning of
    // another.
    crypto_auth_hmacsha256_update(&state, bytesOf(label), std::size_t(label.size()));
    crypto_auth_hmacsha256_update(&state, bytesOf(message), std::size_t(message.size()));
    PeerTag tag{};
    crypto_auth_hmacsha256_final(&state, tag.data());
    // The state was set up from the tag key, so it is wiped like a key.
    sodium_memzero(&state, sizeof state);
    return tag;
}

bool isPeerTag(const OwnerKey& owner, PeerTagPurpose purpose, QByteArrayView message,
               const PeerTag& tag) {
    const PeerTag expected = peerTag(owner, purpose, message);
    // Compares in constant time, so the duration does not tell how many leading bytes of a tag
    // matched.
    return sodium_memcmp(expected.data(), tag.data(), tag.size()) == 0;
}

ChannelOffer ChannelOffer::generate() {
    Key secret;
    randomBytes({secret.data(), secret.size()});
    ChannelNonce nonce;
    randomBytes(nonce);
    return ChannelOffer(secret, nonce);
}

ChannelOffer::ChannelOffer(const Key& secret, const ChannelNonce& nonce)
    : m_secret(secret)
    , m_nonce(nonce) {
    ensureSodium();
    // The X25519 public key, computed from the secret.
    crypto_scalarmult_base(m_publicKey.data(), m_secret.data());
}

// Both ends pass the client's handshake first, whatever their own role; swapped or altered bytes
// give another hash, and with it other keys and failing proofs.
TranscriptHash channelTranscriptHash(QByteArrayView clientHandshake,
                                     QByteArrayView serverHandshake) {
    ensureSodium();
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, bytesOf(transcriptLabel),
                              std::size_t(transcriptLabel.size()));
    hashPart(state, clientHandshake);
    hashPart(state, serverHandshake);
    TranscriptHash hash;
    crypto_hash_sha256_final(&state, hash.data());
    return hash;
}

ChannelKeys deriveChannelKeys(const Key& ownSecret, const ChannelPublicKey& peerKey,
                              const TranscriptHash& transcript) {
    ensureSodium();
    Key shared;
    // libsodium reports failure when the shared secret comes out all zero, as it does for a peer
    // key of small order.
    if (crypto_scalarmult(shared.data(), ownSecret.data(), peerKey.data()) != 0)
        throw AuthenticationError("The peer's channel key is not usable");
    const QByteArrayView salt(transcript.data(), qsizetype(transcript.size()));
    // The client-to-server key comes first, at both ends. One key per direction lets both
    // directions count from the same number without using a nonce twice under one key.
    return {CorvaneCryptoCore::hkdfSha256(shared.bytes(), clientToServerLabel, salt),
            CorvaneCryptoCore::hkdfSha256(shared.bytes(), serverToClientLabel, salt)};
}

ChannelProof signChannelProof(ChannelRole signer, const TranscriptHash& transcript,
                              const Key& ownerSeed) {
    ensureSodium();
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> publicKey{};
    // The expanded signing key contains the seed, so it is kept in an array that wipes itself.
    SecretArray<crypto_sign_SECRETKEYBYTES> secretKey;
    crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), ownerSeed.data());
    const QByteArray message = signedMessage(signer, transcript);
    ChannelProof proof{};
    crypto_sign_detached(proof.data(), nullptr, bytesOf(message), std::size_t(message.size()),
                         secretKey.data());
    return proof;
}

bool verifyChannelProof(ChannelRole signer, const TranscriptHash& transcript, QByteArrayView proof,
                        std::span<const std::uint8_t, 32> ownerPublicKey) {
    ensureSodium();
    // libsodium reads a full signature without being told its length, so a shorter proof must be
    // refused first.
    if (proof.size() != qsizetype(crypto_sign_BYTES))
        return false;
    const QByteArray message = signedMessage(signer, transcript);
    return crypto_sign_verify_detached(bytesOf(proof), bytesOf(message),
                                       std::size_t(message.size()), ownerPublicKey.data()) == 0;
}

ChannelCipher::ChannelCipher(const Key& key)
    : m_key(key) {
    ensureSodium();
}

std::array<std::uint8_t, 24> ChannelCipher::_nonce() const {
    // The counter, little-endian, then zeros: never repeated under one key.
    std::array<std::uint8_t, 24> nonce{};
    // A counter of 258 gives the bytes 02 01 and then zeros.
    for (std::size_t i = 0; i < 8; ++i)
        nonce[i] = std::uint8_t(m_counter >> (8 * i));
    return nonce;
}

// The result is the pieces joined, the kind byte, then the tag. The kind is encrypted and
// authenticated along with the content.
QByteArray ChannelCipher::seal(const QByteArrayList& pieces, std::uint8_t kind) {
    // Starts at 1 for the kind byte: pieces of 3 and 5 bytes make a plaintext of 9.
    qsizetype plainSize = 1;
    for (const auto& piece : pieces)
        plainSize += piece.size();
    QByteArray sealed(plainSize + qsizetype(tagSize), Qt::Uninitialized);
    char* out = sealed.data();
    for (const auto& piece : pieces) {
        std::memcpy(out, piece.constData(), std::size_t(piece.size()));
        out += piece.size();
    }
    *out = char(kind);
    // In place: libsodium reads each block before it writes it.
    auto* data = reinterpret_cast<unsigned char*>(sealed.data());
    const auto nonce = _nonce();
    crypto_aead_xchacha20poly1305_ietf_encrypt(data, nullptr, data, std::size_t(plainSize), nullptr,
                                               0, nullptr, nonce.data(), m_key.data());
    // Moves on with each message, since a nonce used twice under one key would break the
    // encryption.
    ++m_counter;
    return sealed;
}

bool ChannelCipher::open(QByteArray& message, std::uint8_t& kind) {
    // The shortest valid message has no content, just the kind byte and the tag.
    if (std::size_t(message.size()) < tagSize + 1)
        return false;
    auto* data = reinterpret_cast<unsigned char*>(message.data());
    const auto nonce = _nonce();
    // The tag is checked before anything is written.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(data, nullptr, nullptr, data,
                                                   std::size_t(message.size()), nullptr, 0,
                                                   nonce.data(), m_key.data()) != 0)
        return false;
    // Counted only on success, so a refused message leaves the cipher waiting for the same number.
    ++m_counter;
    const qsizetype plainSize = message.size() - qsizetype(tagSize);
    // With 9 bytes of plaintext the kind is at index 8, and truncating to 8 leaves the content
    // alone.
    kind = std::uint8_t(message[plainSize - 1]);
    message.truncate(plainSize - 1);
    return true;
}

} // namespace corvane
