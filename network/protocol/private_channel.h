#pragma once

#include "corvane_crypto/src/channel/channel_crypto.h"
#include "network/protocol/corvane_handshake.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <memory>
#include <optional>

namespace corvane {

// One connection's private channel (docs/protocol.md, "Private channel"): this side's offer
// until both handshakes are known, then a cipher per direction and the peer's proof to check.
// Knows nothing of sockets: CorvaneConnection feeds it what comes and sends what it seals.
// The proof carries the sender's ids and name, so that they never travel in the clear.
class PrivateChannel {
public:
    // The last byte of every sealed message.
    enum class Kind : std::uint8_t {
        proof = 0,      // the sender's signature; the first message each way and only that
        text = 1,       // a text message, or the last part of one
        binary = 2,     // a binary message
        textPart = 3,   // a part of a text message that the next parts continue
        binaryPart = 4, // a part of a binary message that the next parts continue
    };

    PrivateChannel(ChannelRole role, std::shared_ptr<const OwnerKey> owner,
                   ChannelOffer offer = ChannelOffer::generate());

    ChannelRole role() const { return m_role; }
    // For this side's handshake: the key, the nonce and this role's tag. Only before `start`.
    HandshakeChannelOffer handshakeOffer() const;
    bool hasOffer() const { return m_offer.has_value(); }
    // The peer's offer carries the tag that only a holder of this owner's key makes for the
    // other role.
    bool recognizes(const HandshakeChannelOffer& peer) const;

    // Both handshakes as they went over the wire: derives the keys, wipes the ephemeral secret
    // and gives this side's sealed proof followed by `identity` (this side's ids and name), to
    // be sent first. AuthenticationError when the peer's key gives no shared secret.
    QByteArray start(QByteArrayView localHandshake, QByteArrayView remoteHandshake,
                     const ChannelPublicKey& peerKey, QByteArrayView identity);
    bool isStarted() const { return m_send.has_value(); }
    bool isProven() const { return m_proven; }

    QByteArray seal(const QByteArrayList& pieces, Kind kind);
    // Opens the next message from the peer in place and gives its kind; before the peer's
    // proof only that proof is taken, and checked against this side's own owner key: the
    // message then holds what followed the signature (the peer's identity).
    // AuthenticationError with the reason otherwise: the connection must end.
    Kind open(QByteArray& message);

private:
    ChannelRole m_role;
    std::shared_ptr<const OwnerKey> m_owner;
    std::optional<ChannelOffer> m_offer;
    TranscriptHash m_transcript{};
    std::optional<ChannelCipher> m_send;
    std::optional<ChannelCipher> m_receive;
    bool m_proven = false;

    static PeerTagPurpose _tagPurpose(ChannelRole role);
};

} // namespace corvane
