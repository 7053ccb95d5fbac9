// The private channel's reader of received messages, on a started client and server of one
// owner. The first input byte chooses the receiver (bit 0: the client), whether the peer's proof
// came already (bit 1), and whether the rest arrives as it is or is first sealed by the peer as
// its next message, the last byte being the kind (bit 2). A refusal must be an
// AuthenticationError; what opens must be what the peer sealed, and before the proof only the
// peer's own proof opens.
#include "network/protocol/private_channel.h"

#include "common/errors.h"
#include "corvane_crypto/src/bytes/bytes.h"
#include "corvane_crypto/src/crypto/corvane_crypto_core.h"
#include "corvane_crypto/src/recovery/bip39.h"
#include "network/protocol/corvane_handshake.h"
#include "tests/fuzz/fuzz_target.h"

using namespace corvane;
using namespace corvane::fuzz;

namespace {

using Kind = PrivateChannel::Kind;

// One side as the fuzzed peer meets it.
struct Side {
    PrivateChannel unproven; // started, the peer's proof not yet come
    PrivateChannel proven;   // after the peer's proof
    ChannelCipher peerFirst; // the peer's sending cipher before its proof
    ChannelCipher peerLater; // the peer's sending cipher after its proof
    QByteArray peerProof;    // the peer's proof as it is signed, then the peer's identity
};

struct Channels {
    Side client;
    Side server;
};

ChannelOffer fixedOffer(std::uint8_t first) {
    Key secret;
    ChannelNonce nonce{};
    for (std::size_t i = 0; i < secret.size(); ++i) {
        secret.data()[i] = std::uint8_t(first * 7 + i);
        nonce[i] = std::uint8_t(first + i);
    }
    return ChannelOffer(secret, nonce);
}

QByteArray handshake(const char* id, const QString& ownerId, const ChannelOffer& offer) {
    const CorvaneHandshake written{id,
                                   QStringLiteral("Fuzz"),
                                   ownerId,
                                   {CorvaneCapability::channel},
                                   HandshakeChannelOffer{offer.publicKey(), offer.nonce(), {}}};
    return QByteArray::fromStdString(written.toJson().dump());
}

QByteArray identity(const char* id) {
    return QByteArray("{\"deviceId\":\"") + id + "\",\"deviceName\":\"Fuzz\"}";
}

QByteArray proofBytes(const ChannelProof& proof, const char* id) {
    return QByteArray(reinterpret_cast<const char*>(proof.data()), qsizetype(proof.size())) +
           identity(id);
}

// Built once: the owner key costs the phrase's key stretching.
const Channels& channels() {
    static const Channels built = [] {
        const Key rootKey = CorvaneCryptoCore::deriveRootKey(bip39::mnemonicToSeed(
            "legal winner thank year wave sausage worth useful legal winner thank yellow"));
        const auto owner = std::make_shared<const OwnerKey>(
            OwnerKey::fromSeed(CorvaneCryptoCore::deriveOwnerSeed(rootKey)));
        const QString ownerId =
            bytesToHex(QByteArrayView(owner->publicKey.data(), qsizetype(owner->publicKey.size())));
        const ChannelOffer clientOffer = fixedOffer(1);
        const ChannelOffer serverOffer = fixedOffer(2);
        const QByteArray c = handshake("device-client", ownerId, clientOffer);
        const QByteArray s = handshake("device-server", ownerId, serverOffer);

        PrivateChannel client(ChannelRole::client, owner, clientOffer);
        PrivateChannel server(ChannelRole::server, owner, serverOffer);
        QByteArray clientFirst =
            client.start(c, s, serverOffer.publicKey(), identity("device-client"));
        QByteArray serverFirst =
            server.start(s, c, clientOffer.publicKey(), identity("device-server"));
        PrivateChannel clientProven = client;
        PrivateChannel serverProven = server;
        check(serverProven.open(clientFirst) == Kind::proof &&
                  clientProven.open(serverFirst) == Kind::proof,
              "the proofs do not open");

        const TranscriptHash transcript = channelTranscriptHash(c, s);
        const ChannelKeys keys =
            deriveChannelKeys(clientOffer.secret(), serverOffer.publicKey(), transcript);
        ChannelCipher toServer(keys.clientToServer);
        ChannelCipher toClient(keys.serverToClient);
        ChannelCipher toServerLater = toServer;
        ChannelCipher toClientLater = toClient;
        toServerLater.seal({}, 0);
        toClientLater.seal({}, 0);
        return Channels{{client, clientProven, toClient, toClientLater,
                         proofBytes(signChannelProof(ChannelRole::server, transcript, owner->seed),
                                    "device-server")},
                        {server, serverProven, toServer, toServerLater,
                         proofBytes(signChannelProof(ChannelRole::client, transcript, owner->seed),
                                    "device-client")}};
    }();
    return built;
}

} // namespace

CORVANE_FUZZ_TARGET(private_channel) {
    if (data.empty())
        return;
    const std::uint8_t mode = data[0];
    const Side& side = (mode & 1) ? channels().client : channels().server;
    const bool afterProof = mode & 2;
    PrivateChannel receiver = afterProof ? side.proven : side.unproven;
    const ChannelCipher& peerAtThisPoint = afterProof ? side.peerLater : side.peerFirst;
    const QByteArray rest(reinterpret_cast<const char*>(data.data() + 1),
                          qsizetype(data.size() - 1));

    QByteArray plain;
    std::uint8_t kind = 0;
    QByteArray message;
    if (mode & 4) {
        kind = rest.isEmpty() ? 0 : std::uint8_t(rest.back());
        plain = rest.left(rest.size() - 1);
        ChannelCipher peer = peerAtThisPoint;
        message = peer.seal({plain}, kind);
    } else {
        message = rest;
    }
    const QByteArray received = message;
    Kind opened;
    try {
        opened = receiver.open(message);
    } catch (const AuthenticationError&) {
        if (!(mode & 4))
            return;
        // The peer's own sealing must open; only its kind or proof may be refused.
        if (afterProof)
            check(kind < 1 || kind > 4, "a sealed message of a known kind fails");
        else
            check(kind != 0 || plain != side.peerProof, "the peer's own proof fails");
        return;
    }
    // What opened was sealed by the peer at this point, with this kind and these bytes (a
    // proof gives what follows its signature).
    const QByteArray openedPlain =
        opened == Kind::proof ? side.peerProof.left(64) + message : message;
    ChannelCipher peer = peerAtThisPoint;
    check(peer.seal({openedPlain}, std::uint8_t(opened)) == received,
          "an opened message is not what the peer sealed");
    if (afterProof) {
        check(opened == Kind::text || opened == Kind::binary || opened == Kind::textPart ||
                  opened == Kind::binaryPart,
              "a message of another kind opens after the proof");
    } else {
        check(opened == Kind::proof && receiver.isProven() && openedPlain == side.peerProof,
              "something other than the peer's proof opens before it");
    }
}

CORVANE_FUZZ_SEEDS(private_channel) {
    const Channels& all = channels();
    Seeds seeds;
    const auto add = [&](std::uint8_t mode, const QByteArray& bytes) {
        seeds.push_back(QByteArray(1, char(mode)) + bytes);
    };
    const QByteArray request = "{\"type\":\"request\",\"requestId\":\"1\",\"action\":"
                               "\"sync.vaults\",\"payload\":{\"vaults\":[]}}";
    for (const std::uint8_t client : {0, 1}) {
        const Side& side = client ? all.client : all.server;
        // As received: the peer's proof, then a message of each kind after it.
        ChannelCipher first = side.peerFirst;
        add(client, first.seal({side.peerProof}, std::uint8_t(Kind::proof)));
        for (const Kind kind : {Kind::text, Kind::binary, Kind::textPart, Kind::binaryPart}) {
            ChannelCipher later = side.peerLater;
            add(client | 2, later.seal({request}, std::uint8_t(kind)));
        }
        // The same, sealed by the target itself.
        add(client | 4, side.peerProof + char(Kind::proof));
        add(client | 6, request + char(Kind::text));
        add(client | 6, QByteArray("\x00\x01\xff", 3) + char(Kind::binary));
    }
    return seeds;
}
