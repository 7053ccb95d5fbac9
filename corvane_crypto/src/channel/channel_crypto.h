#pragma once

#include "corvane_crypto/src/bytes/secret.h"

#include <QByteArray>
#include <QByteArrayList>

#include <array>
#include <cstdint>
#include <span>

namespace corvane {

// The private channel between two devices of one owner (docs/protocol.md, "Private channel"):
// an ephemeral X25519 exchange bound to both handshakes, each side's proof signed with the
// owner's Ed25519 key, and XChaCha20-Poly1305 per direction with a message counter as nonce.
// Only libsodium's primitives, composed as signed ephemeral Diffie-Hellman.

enum class ChannelRole { client, server };

using ChannelPublicKey = std::array<std::uint8_t, 32>;
using ChannelNonce = std::array<std::uint8_t, 32>;
using TranscriptHash = std::array<std::uint8_t, 32>;
using ChannelProof = std::array<std::uint8_t, 64>;
using PeerTag = std::array<std::uint8_t, 32>;

// The owner's Ed25519 key as the channel uses it; every device of the owner derives the same.
struct OwnerKey {
    Key seed;
    std::array<std::uint8_t, 32> publicKey{};
    // Lets the owner's devices recognise each other in the clear without naming the owner:
    // HKDF-SHA256 of the seed ("corvane:v1:peer-tag").
    Key tagKey;

    static OwnerKey fromSeed(const Key& seed);
};

// What a peer tag vouches for; each has a label of its own, so that a tag made for one can
// never pass as another (a client's handshake as a server's, a notification as a handshake).
enum class PeerTagPurpose { clientHandshake, serverHandshake, notification };

// HMAC-SHA256 under the owner's tag key over the purpose's label and `message` (a handshake's
// channel key and nonce, a notification's nonce). Only a holder of the owner key makes or
// recognises it; to anyone else it is 32 random-looking bytes.
PeerTag peerTag(const OwnerKey& owner, PeerTagPurpose purpose, QByteArrayView message);
// Compares in constant time.
bool isPeerTag(const OwnerKey& owner, PeerTagPurpose purpose, QByteArrayView message,
               const PeerTag& tag);

// One side's part of the key exchange: an ephemeral X25519 key pair and a random nonce, both
// fresh for each connection. The secret wipes itself.
class ChannelOffer {
public:
    static ChannelOffer generate();
    // From a given secret: the worked example of the protocol document.
    ChannelOffer(const Key& secret, const ChannelNonce& nonce);

    const ChannelPublicKey& publicKey() const { return m_publicKey; }
    const ChannelNonce& nonce() const { return m_nonce; }
    const Key& secret() const { return m_secret; }

private:
    Key m_secret;
    ChannelPublicKey m_publicKey{};
    ChannelNonce m_nonce{};
};

// SHA-256 over a label and both handshakes exactly as sent, the client's first, each after its
// length, so that no two transcripts share their bytes.
TranscriptHash channelTranscriptHash(QByteArrayView clientHandshake,
                                     QByteArrayView serverHandshake);

struct ChannelKeys {
    Key clientToServer;
    Key serverToClient;
};

// X25519 of this side's secret and the peer's public key, then HKDF-SHA256 salted with the
// transcript hash, one key per direction. AuthenticationError when the peer's key gives no
// shared secret (a point of low order).
ChannelKeys deriveChannelKeys(const Key& ownSecret, const ChannelPublicKey& peerKey,
                              const TranscriptHash& transcript);

// The owner's signature over the signer's role and the transcript: a proof made by one side
// can never pass as the other side's, though both hold the same key.
ChannelProof signChannelProof(ChannelRole signer, const TranscriptHash& transcript,
                              const Key& ownerSeed);
bool verifyChannelProof(ChannelRole signer, const TranscriptHash& transcript, QByteArrayView proof,
                        std::span<const std::uint8_t, 32> ownerPublicKey);

// One direction of the channel. Each message is sealed under the direction's key with the
// count of messages before it as nonce, so one that comes twice, late or altered never opens.
class ChannelCipher {
public:
    static constexpr std::size_t tagSize = 16;

    explicit ChannelCipher(const Key& key);

    // The pieces in order, then `kind`, sealed as the next message.
    QByteArray seal(const QByteArrayList& pieces, std::uint8_t kind);
    // Opens the next message in place: it then holds the pieces, and `kind` is returned. False
    // when it does not open; nothing is counted then.
    bool open(QByteArray& message, std::uint8_t& kind);
    std::uint64_t messages() const { return m_counter; }

private:
    std::array<std::uint8_t, 24> _nonce() const;

    Key m_key;
    std::uint64_t m_counter = 0;
};

} // namespace corvane
