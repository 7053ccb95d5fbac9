/*
 * Runs one side of an authenticated, encrypted channel. An offer is made for the handshake, start
 * turns both handshakes into one cipher per direction and returns this side's sealed proof, and
 * open demands the peer's proof before it passes on other messages. The offer is given up in
 * start, so a channel starts once.
 */
#include "network/protocol/private_channel.h"

#include "common/errors.h"

namespace corvane {

namespace {

ChannelRole other(ChannelRole role) {
    return role == ChannelRole::client ? ChannelRole::server : ChannelRole::client;
}

} // namespace

PrivateChannel::PrivateChannel(ChannelRole role, std::shared_ptr<const OwnerKey> owner,
                               ChannelOffer offer)
    : m_role(role)
    , m_owner(std::move(owner))
    , m_offer(std::move(offer)) {}

PeerTagPurpose PrivateChannel::_tagPurpose(ChannelRole role) {
    return role == ChannelRole::client ? PeerTagPurpose::clientHandshake
                                       : PeerTagPurpose::serverHandshake;
}

HandshakeChannelOffer PrivateChannel::handshakeOffer() const {
    if (!m_offer)
        throw StateError("The private channel has started already");
    HandshakeChannelOffer offer{m_offer->publicKey(), m_offer->nonce(), {}};
    // Computed last, because it covers bytes taken from the offer built above.
    offer.tag = peerTag(*m_owner, _tagPurpose(m_role), offer.taggedBytes());
    return offer;
}

// Checks under the other role's purpose, the one the peer uses in its own handshakeOffer.
bool PrivateChannel::recognizes(const HandshakeChannelOffer& peer) const {
    return isPeerTag(*m_owner, _tagPurpose(other(m_role)), peer.taggedBytes(), peer.tag);
}

QByteArray PrivateChannel::start(QByteArrayView localHandshake, QByteArrayView remoteHandshake,
                                 const ChannelPublicKey& peerKey, QByteArrayView identity) {
    if (!m_offer || m_send)
        throw StateError("The private channel has started already");
    const bool client = m_role == ChannelRole::client;
    // The client's handshake goes first on both sides; otherwise the two would hash different
    // transcripts and could not agree on keys.
    m_transcript = channelTranscriptHash(client ? localHandshake : remoteHandshake,
                                         client ? remoteHandshake : localHandshake);
    // Moved into a local, so the offer is gone when this returns or throws. After a failed
    // derivation the channel cannot be started again.
    const auto offer = std::exchange(m_offer, std::nullopt);
    const ChannelKeys keys = deriveChannelKeys(offer->secret(), peerKey, m_transcript);
    // The directions are crossed between the roles, so what one side sends with is what the other
    // receives with.
    m_send.emplace(client ? keys.clientToServer : keys.serverToClient);
    m_receive.emplace(client ? keys.serverToClient : keys.clientToServer);
    const ChannelProof proof = signChannelProof(m_role, m_transcript, m_owner->seed);
    // The send cipher already exists here, and the caller must send this result before anything
    // else it seals.
    return seal({QByteArray(reinterpret_cast<const char*>(proof.data()), qsizetype(proof.size())),
                 identity.toByteArray()},
                Kind::proof);
}

QByteArray PrivateChannel::seal(const QByteArrayList& pieces, Kind kind) {
    if (!m_send)
        throw StateError("The private channel has not started");
    return m_send->seal(pieces, std::uint8_t(kind));
}

PrivateChannel::Kind PrivateChannel::open(QByteArray& message) {
    // Thrown as an authentication error, not a StateError, because the peer's message caused it
    // and not a wrong call on this side.
    if (!m_receive)
        throw AuthenticationError("A sealed message came before the handshakes");
    std::uint8_t kind = 0;
    if (!m_receive->open(message, kind))
        throw AuthenticationError("A sealed message did not open");
    if (!m_proven) {
        if (kind != std::uint8_t(Kind::proof))
            throw AuthenticationError("The peer sent a message before its proof");
        // The min keeps first within a message that is shorter than a proof.
        const QByteArrayView signature = QByteArrayView(message).first(
            std::min(message.size(), qsizetype(std::tuple_size_v<ChannelProof>)));
        if (!verifyChannelProof(other(m_role), m_transcript, signature, m_owner->publicKey))
            throw AuthenticationError("The peer could not prove that it holds this identity");
        // The signature is a view into this message, so it is removed only after the check. What
        // remains is the peer's identity.
        message.remove(0, signature.size());
        m_proven = true;
        return Kind::proof;
    }
    // A second proof is not among these kinds and is refused like an unknown one.
    if (kind == std::uint8_t(Kind::text) || kind == std::uint8_t(Kind::binary) ||
        kind == std::uint8_t(Kind::textPart) || kind == std::uint8_t(Kind::binaryPart))
        return Kind(kind);
    throw AuthenticationError("A sealed message of an unknown kind came");
}

} // namespace corvane
