#include "corvane_crypto/src/bytes/bytes.h"
#include "corvane_crypto/src/crypto/corvane_crypto_core.h"
#include "corvane_crypto/src/crypto/random.h"
#include "corvane_crypto/src/recovery/bip39.h"
#include "network/protocol/corvane_connection.h"
#include "tests/support/run_task.h"

#include <QSignalSpy>
#include <QtTest>

#include <deque>

using namespace corvane;
using Json = nlohmann::ordered_json;

namespace {

QByteArray hex(QStringView text) {
    return hexToBytes(text);
}

template <std::size_t N> QString hexOf(const std::array<std::uint8_t, N>& bytes) {
    return bytesToHex(QByteArrayView(bytes.data(), qsizetype(N)));
}

template <std::size_t N> std::array<std::uint8_t, N> arrayOf(QStringView text) {
    const QByteArray bytes = hex(text);
    std::array<std::uint8_t, N> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

// The worked example of docs/protocol.md ("Private channel"), computed independently by
// tests/corvane_crypto/channel_example.py.
namespace example {
const QString phrase = QStringLiteral("abandon abandon abandon abandon abandon abandon abandon "
                                      "abandon abandon abandon abandon about");
const QString ownerSeed = "0702c3f03203fa57847c1273640985508bc9f2ea86ed56cfa1d9b46108c9a55e";
const QString ownerId = "bff59c0be3ae9c6cec05371463c1e822028063ccce2d17426d5f4bbdff7703bc";
const QString clientSecret = "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a";
const QString serverSecret = "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb";
const QString clientHandshake =
    "{\"type\":\"handshake\",\"protocolVersion\":1,\"deviceId\":\"device-client\",\"deviceName\":"
    "\"Laptop\",\"ownerId\":\"bff59c0be3ae9c6cec05371463c1e822028063ccce2d17426d5f4bbdff7703bc\","
    "\"capabilities\":[\"channel\"],\"channel\":{\"key\":"
    "\"8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a\",\"nonce\":"
    "\"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\"}}";
const QString serverHandshake =
    "{\"type\":\"handshake\",\"protocolVersion\":1,\"deviceId\":\"device-server\",\"deviceName\":"
    "\"Desktop\",\"ownerId\":\"bff59c0be3ae9c6cec05371463c1e822028063ccce2d17426d5f4bbdff7703bc\","
    "\"capabilities\":[\"channel\"],\"channel\":{\"key\":"
    "\"de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f\",\"nonce\":"
    "\"202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f\"}}";
const QString transcript = "0ae83c6dc32a8dc18eaca5f5051fa45e7904309dc9e74ed6b10f4f5bc1147b73";
const QString clientToServer = "0794ac107d6b9e0f6db39186c7abbd13f918dcb9e3c45f6c4ffd0ab056381a87";
const QString serverToClient = "c83e085f5d30dafadd272c75d68b1a62f036dd5c740b92692f5619fa1cc571e3";
const QString clientProof =
    "ee8055bb4ca590b022627723c39d1cffa5e31192957d1193780e263948054ccb262372b1e97d9e44fcf6a5216e55"
    "61e251791f456804a00dbc71153126c40d09";
const QString serverProof =
    "3edc9d04ba4456af10e2745b88ec9ed58ac481c041367d4eb40270efc55c3184285011e752ff3c85c0ee8b7e6a4e"
    "9276db880f896804dfaf1eed97d16731dc0a";
const QString clientMessage0 =
    "6851845f375b0178e05bf4056aee72bbdc104cec886bae99e833d9cce0a5ecd7d1b61345f7d8426d120031e035b2"
    "b1987d59f603ca9632d05829a42b2d767cec748ee39e2a87168619a5ef4e3fc5b059e9";
const QString serverMessage0 =
    "f4b2266e4869f293edcac3276e21919b0627933f8412dc5bcc2a3041ee6b6ed1ae806840d004d0066ebdd2acbd70"
    "0a3e675b8341606ef1074ead00b05c69cab785912905dc97af2b94ace4809056a82091";
const QString request = "{\"type\":\"request\",\"requestId\":\"1\",\"action\":\"sync.vaults\","
                        "\"payload\":{\"vaults\":[]}}";
const QString clientMessage1 =
    "c1ea4dfa6e0fc23d2289ac853f9e5318352c23922c26f68b008512db216681c90b837646ff3dbcc1f136b0e8c0db"
    "adf7230a4a82c0d23944fb26afba47a965c6b8e2a4e813d18f0be55b2afec561766b2b23a5883a032cf746508c02"
    "1f5695430173";

std::shared_ptr<const OwnerKey> owner() {
    return std::make_shared<const OwnerKey>(OwnerKey::fromSeed(Key(arrayOf<32>(ownerSeed))));
}
ChannelOffer offer(const QString& secret, std::uint8_t firstNonceByte) {
    ChannelNonce nonce{};
    for (std::size_t i = 0; i < nonce.size(); ++i)
        nonce[i] = std::uint8_t(firstNonceByte + i);
    return ChannelOffer(Key(arrayOf<32>(secret)), nonce);
}
} // namespace example

// One message on the wire.
struct WireMessage {
    bool binary = false;
    QByteArray bytes;
};

// A socket in memory that keeps what is sent, in order, for the test to pass on (or not).
class WireTransport : public MessageTransport {
    Q_OBJECT

public:
    std::deque<WireMessage> out;
    bool aborted = false;

    void sendText(QByteArrayList pieces) override { out.push_back({false, pieces.join()}); }
    void sendBinary(QByteArrayList pieces) override { out.push_back({true, pieces.join()}); }
    QCoro::Task<> close() override {
        emit ended();
        co_return;
    }
    void abort() override {
        aborted = true;
        emit ended();
    }
    // Delivers a message and lets the connection read it (sealed ones are opened on the loop).
    void receive(const WireMessage& message) {
        if (message.binary)
            emit binaryReceived(message.bytes);
        else
            emit textReceived(QString::fromUtf8(message.bytes));
        QCoreApplication::processEvents();
    }
};

// A client and a server connection joined by the test, which carries each message across.
struct Pair {
    WireTransport* clientWire = nullptr;
    WireTransport* serverWire = nullptr;
    std::unique_ptr<CorvaneConnection> client;
    std::unique_ptr<CorvaneConnection> server;
    QList<CorvaneRequest> served;

    Pair(std::shared_ptr<const OwnerKey> clientKey, std::shared_ptr<const OwnerKey> serverKey,
         const QString& clientOwnerId = example::ownerId) {
        auto clientTransport = std::make_unique<WireTransport>();
        auto serverTransport = std::make_unique<WireTransport>();
        clientWire = clientTransport.get();
        serverWire = serverTransport.get();
        client = std::make_unique<CorvaneConnection>(std::move(clientTransport));
        server = std::make_unique<CorvaneConnection>(std::move(serverTransport));
        QObject::connect(server.get(), &CorvaneConnection::requestReceived,
                         [this](const CorvaneRequest& request) { served.append(request); });
        const QStringList channel{QString::fromLatin1(CorvaneCapability::channel)};
        if (serverKey)
            server->offerChannel(ChannelRole::server, serverKey);
        server->sendHandshake({"device-server", "Desktop", example::ownerId, channel, {}});
        if (clientKey)
            client->offerChannel(ChannelRole::client, clientKey);
        client->sendHandshake({"device-client", "Laptop", clientOwnerId, channel, {}});
    }

    // Carries the two handshakes and the server's proof: the client is settled, and the
    // client's proof waits first in its output.
    void handshakes() {
        toClient();
        serverWire->receive(clientWire->out.front());
        clientWire->out.pop_front();
        toClient();
    }
    // Carries everything sent so far, both ways, until nothing moves.
    void flush() {
        while (!clientWire->out.empty() || !serverWire->out.empty()) {
            toServer();
            toClient();
        }
    }
    void toServer() {
        for (auto sent = std::exchange(clientWire->out, {}); !sent.empty(); sent.pop_front())
            serverWire->receive(sent.front());
    }
    void toClient() {
        for (auto sent = std::exchange(serverWire->out, {}); !sent.empty(); sent.pop_front())
            clientWire->receive(sent.front());
    }
};

std::shared_ptr<const OwnerKey> randomOwner() {
    Key seed;
    randomBytes({seed.data(), seed.size()});
    return std::make_shared<const OwnerKey>(OwnerKey::fromSeed(seed));
}

} // namespace

class TestPrivateChannel : public QObject {
    Q_OBJECT

private slots:
    void workedExample() {
        // The owner key comes from the phrase as every device derives it.
        const Key rootKey =
            CorvaneCryptoCore::deriveRootKey(bip39::mnemonicToSeed(example::phrase.toStdString()));
        const OwnerKey owner = OwnerKey::fromSeed(CorvaneCryptoCore::deriveOwnerSeed(rootKey));
        QCOMPARE(owner.seed, Key(arrayOf<32>(example::ownerSeed)));
        QCOMPARE(hexOf(owner.publicKey), example::ownerId);

        PrivateChannel client(ChannelRole::client, example::owner(),
                              example::offer(example::clientSecret, 0));
        PrivateChannel server(ChannelRole::server, example::owner(),
                              example::offer(example::serverSecret, 32));
        const auto handshake = [](const char* id, const char* name, const PrivateChannel& side) {
            CorvaneHandshake written{
                id,
                name,
                example::ownerId,
                {"channel"},
                HandshakeChannelOffer{side.offer()->publicKey(), side.offer()->nonce()}};
            return QByteArray::fromStdString(written.toJson().dump());
        };
        const QByteArray c = handshake("device-client", "Laptop", client);
        const QByteArray s = handshake("device-server", "Desktop", server);
        QCOMPARE(QString::fromUtf8(c), example::clientHandshake);
        QCOMPARE(QString::fromUtf8(s), example::serverHandshake);

        const TranscriptHash transcript = channelTranscriptHash(c, s);
        QCOMPARE(hexOf(transcript), example::transcript);
        const ChannelKeys keys = deriveChannelKeys(Key(arrayOf<32>(example::clientSecret)),
                                                   server.offer()->publicKey(), transcript);
        QCOMPARE(keys.clientToServer, Key(arrayOf<32>(example::clientToServer)));
        QCOMPARE(keys.serverToClient, Key(arrayOf<32>(example::serverToClient)));
        const Key ownerSeed(arrayOf<32>(example::ownerSeed));
        QCOMPARE(hexOf(signChannelProof(ChannelRole::client, transcript, ownerSeed)),
                 example::clientProof);
        QCOMPARE(hexOf(signChannelProof(ChannelRole::server, transcript, ownerSeed)),
                 example::serverProof);

        // The bytes each side puts on the wire, and what the other side makes of them.
        const ChannelPublicKey clientKey = client.offer()->publicKey();
        QByteArray clientFirst = client.start(c, s, server.offer()->publicKey());
        QByteArray serverFirst = server.start(s, c, clientKey);
        QVERIFY(!client.offer() && !server.offer()); // the ephemeral secrets are gone
        QCOMPARE(bytesToHex(clientFirst), example::clientMessage0);
        QCOMPARE(bytesToHex(serverFirst), example::serverMessage0);
        QByteArray request = client.seal({example::request.toUtf8()}, PrivateChannel::Kind::text);
        QCOMPARE(bytesToHex(request), example::clientMessage1);

        QCOMPARE(server.open(clientFirst), PrivateChannel::Kind::proof);
        QCOMPARE(client.open(serverFirst), PrivateChannel::Kind::proof);
        QVERIFY(server.isProven() && client.isProven());
        QCOMPARE(server.open(request), PrivateChannel::Kind::text);
        QCOMPARE(QString::fromUtf8(request), example::request);
    }

    // Both sides prove the owner's key, then nothing but sealed binary messages cross: a
    // listener sees no action, and a large text still leaves in parts.
    void ownDevicesTalkSealed() {
        Pair pair(example::owner(), example::owner());
        QSignalSpy settled(pair.server.get(), &CorvaneConnection::settled);
        pair.flush();
        QVERIFY(pair.client->isProven());
        QVERIFY(pair.server->isProven());
        QCOMPARE(settled.count(), 1);
        QVERIFY(pair.client->handshakeCompleted().isDone());

        auto answer = pair.client->request(CorvaneRequestAction::syncVaults,
                                           {{"vaults", {{{"name", "Tax returns 2026"}}}}});
        QList<QByteArray> onTheWire;
        for (const auto& message : pair.clientWire->out) {
            QVERIFY(message.binary);
            onTheWire.append(message.bytes);
        }
        pair.flush();
        QCOMPARE(pair.served.size(), 1);
        QCOMPARE(pair.served[0].payload["vaults"][0]["name"], "Tax returns 2026");
        for (const QByteArray& bytes : onTheWire) {
            QVERIFY(!bytes.contains("sync.vaults"));
            QVERIFY(!bytes.contains("Tax returns"));
        }

        pair.server->sendTextPart({"{\"type\":\"response\",", "\"requestId\":\""}, false);
        pair.server->sendBinary({"held until the text ends"});
        pair.server->sendTextPart({pair.served[0].requestId.toUtf8() + "\",\"ok\":true}"}, true);
        // One sealed part per piece, then the binary message that waited.
        QCOMPARE(pair.serverWire->out.size(), std::size_t(4));
        QSignalSpy binary(pair.client.get(), &CorvaneConnection::binaryReceived);
        pair.flush();
        QVERIFY(answer.isDone());
        QCOMPARE(binary.count(), 1);
        QCOMPARE(binary[0][0].toByteArray(), QByteArray("held until the text ends"));
    }

    // What a relay in the middle can do to the client's messages after the handshakes: each
    // ends the connection, and the server reads nothing that came with or after it.
    void aRelayChangesNothing_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("servedBefore");
        QTest::newRow("a bit flipped in the proof") << "flip proof" << 0;
        QTest::newRow("a bit flipped in a request") << "flip request" << 0;
        QTest::newRow("a request twice") << "repeat" << 1;
        QTest::newRow("two requests swapped") << "swap" << 0;
        QTest::newRow("a request dropped") << "drop" << 0;
        QTest::newRow("the proof dropped") << "drop proof" << 0;
        QTest::newRow("an unsealed request") << "plain" << 0;
        QTest::newRow("cut short") << "truncate" << 0;
    }
    void aRelayChangesNothing() {
        QFETCH(QString, change);
        QFETCH(int, servedBefore);
        Pair pair(example::owner(), example::owner());
        pair.handshakes();
        QVERIFY(pair.client->isProven());
        pair.client->request(CorvaneRequestAction::syncVaults, {{"vaults", Json::array()}});
        pair.client->request(CorvaneRequestAction::syncCards, {{"vaultId", "v"}});
        auto& out = pair.clientWire->out; // the proof, then the two requests
        QCOMPARE(out.size(), std::size_t(3));
        if (change == "flip proof")
            out[0].bytes[10] = char(out[0].bytes[10] ^ 1);
        else if (change == "flip request")
            out[1].bytes[30] = char(out[1].bytes[30] ^ 0x80);
        else if (change == "repeat")
            out[2] = out[1];
        else if (change == "swap")
            std::swap(out[1], out[2]);
        else if (change == "drop")
            out.erase(out.begin() + 1);
        else if (change == "drop proof")
            out.pop_front();
        else if (change == "plain")
            out[1] = {false, "{\"type\":\"request\",\"requestId\":\"9\",\"action\":"
                             "\"sync.vaults\",\"payload\":{\"vaults\":[]}}"};
        else if (change == "truncate")
            out[1].bytes.chop(1);
        pair.toServer();
        QCOMPARE(pair.served.size(), servedBefore);
        QVERIFY(pair.server->isClosed());
        QVERIFY(pair.serverWire->aborted);
    }

    // A stranger who copied the owner id but holds another key: neither side takes it.
    void aStrangerCannotProve() {
        Pair pair(randomOwner(), example::owner());
        pair.flush();
        QVERIFY(pair.server->isClosed());
        QVERIFY(!pair.server->isSettled());
        QVERIFY(pair.client->isClosed());
        QCOMPARE(pair.served.size(), 0);
    }

    // Both sides hold the same key, so a stranger could try to send the server's own proof
    // back as its own: the role in the signed text refuses it.
    void aReflectedProofIsRefused() {
        auto stranger = std::make_unique<WireTransport>();
        WireTransport* strangerWire = stranger.get();
        auto serverTransport = std::make_unique<WireTransport>();
        WireTransport* serverWire = serverTransport.get();
        CorvaneConnection server(std::move(serverTransport));
        QSignalSpy requests(&server, &CorvaneConnection::requestReceived);
        server.offerChannel(ChannelRole::server, example::owner());
        server.sendHandshake({"device-server", "Desktop", example::ownerId, {"channel"}, {}});

        const ChannelOffer offer = ChannelOffer::generate();
        const QByteArray c = QByteArray::fromStdString(
            CorvaneHandshake{"x",
                             "X",
                             example::ownerId,
                             {"channel"},
                             HandshakeChannelOffer{offer.publicKey(), offer.nonce()}}
                .toJson()
                .dump());
        const QByteArray s = serverWire->out.front().bytes;
        strangerWire->sendText({c});
        serverWire->receive(strangerWire->out.front());
        QByteArray serverProof = serverWire->out.back().bytes;
        const auto peer = CorvaneHandshake::fromJson(Json::parse(s.toStdString()));
        const ChannelKeys keys =
            deriveChannelKeys(offer.secret(), peer.channel->key, channelTranscriptHash(c, s));
        ChannelCipher fromServer(keys.serverToClient);
        ChannelCipher toServer(keys.clientToServer);
        std::uint8_t kind = 0xff;
        QVERIFY(fromServer.open(serverProof, kind)); // the stranger reads the server's proof
        QCOMPARE(kind, std::uint8_t(0));
        serverWire->receive({true, toServer.seal({serverProof}, 0)});
        QVERIFY(server.isClosed());
        QCOMPARE(requests.count(), 0);
    }

    // A recorded session played again to the server meets new ephemeral keys.
    void aReplayedSessionGetsNothing() {
        Pair recorded(example::owner(), example::owner());
        recorded.toClient();
        std::deque<WireMessage> clientSent = recorded.clientWire->out; // handshake and proof
        recorded.flush();
        recorded.client->request(CorvaneRequestAction::syncVaults, {{"vaults", Json::array()}});
        clientSent.insert(clientSent.end(), recorded.clientWire->out.begin(),
                          recorded.clientWire->out.end());
        recorded.flush();
        QCOMPARE(recorded.served.size(), 1);

        auto transport = std::make_unique<WireTransport>();
        WireTransport* wire = transport.get();
        CorvaneConnection server(std::move(transport));
        QSignalSpy requests(&server, &CorvaneConnection::requestReceived);
        server.offerChannel(ChannelRole::server, example::owner());
        server.sendHandshake({"device-server", "Desktop", example::ownerId, {"channel"}, {}});
        for (const auto& message : clientSent)
            if (!server.isClosed())
                wire->receive(message);
        QVERIFY(server.isClosed());
        QCOMPARE(requests.count(), 0);
    }

    // Without the channel on both sides, or between two owners, the connection settles in the
    // clear, unproven, as with a first-version peer.
    void withoutTheChannelNothingIsSealed_data() {
        QTest::addColumn<bool>("clientOffers");
        QTest::addColumn<QString>("clientOwner");
        QTest::newRow("a first-version client") << false << example::ownerId;
        QTest::newRow("another owner") << true << "0123";
    }
    void withoutTheChannelNothingIsSealed() {
        QFETCH(bool, clientOffers);
        QFETCH(QString, clientOwner);
        Pair pair(clientOffers ? example::owner() : nullptr, example::owner(), clientOwner);
        pair.flush();
        QVERIFY(pair.server->isSettled() && pair.client->isSettled());
        QVERIFY(!pair.server->isProven() && !pair.client->isProven());
        pair.client->request(CorvaneRequestAction::syncVaults, {{"vaults", Json::array()}});
        QVERIFY(!pair.clientWire->out.front().binary);
        pair.flush();
        QCOMPARE(pair.served.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPrivateChannel)
#include "test_private_channel.moc"
