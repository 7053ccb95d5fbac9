#include "common/async.h"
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
    "{\"type\":\"handshake\",\"protocolVersion\":1,\"capabilities\":[\"channel\"],\"channel\":{"
    "\"key\":\"8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a\",\"nonce\":"
    "\"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\",\"tag\":"
    "\"6f9dfd044723cedf5d4ac5e31b03c9fdb59dafac4a235ed69bbe5aaaeb601405\"}}";
const QString serverHandshake =
    "{\"type\":\"handshake\",\"protocolVersion\":1,\"capabilities\":[\"channel\"],\"channel\":{"
    "\"key\":\"de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f\",\"nonce\":"
    "\"202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f\",\"tag\":"
    "\"236424241142a9a1b002cbbfd7dcc6d65a6e0059ddf06d5195fe9e50570e9837\"}}";
const QString tagKey = "c79e8a73357d97225ade28a03634208b2edf1e9f3aad9451ce8f23b0c001a434";
const QString transcript = "5aaff79a6960ab4aafb12f391e3823892ad7bed43215345b679ff8a7ddf546e5";
const QString clientToServer = "6917958adb886a2f21c2c8c7a82784c7232125e7c8ccbbed14944d5474525162";
const QString serverToClient = "f7380ed56cf79c8528bc25d3abf766c439282a8183d5873d08baac82b2da899e";
const QString clientProof =
    "ab9269b52041c1d7b453379c3aa526f989bb7866963cce62fe7eb27b47c8b0238f30c07efec12dd5c743c993f741"
    "698e8ed35bc40d2755c3d0eee299db67fc08";
const QString serverProof =
    "2b00d6db0bec8b45f67d67a420ff4595c875077e64721e4da78296fd5cfce38cdeb74ac8177cb67091278e3539f0"
    "b7590c8f377218b8a7f7f17d50e6a43af80c";
const QByteArray clientIdentity = "{\"deviceId\":\"device-client\",\"deviceName\":\"Laptop\"}";
const QByteArray serverIdentity = "{\"deviceId\":\"device-server\",\"deviceName\":\"Desktop\"}";
const QString clientMessage0 =
    "9b163ac34d2c71ced896475ef9366ed4766bf1a66794e9e0696d851cc3879a87715d6d7e9d17e5612d5b455384e1"
    "be017eb24f1557da489b75efba68dd19fcd0cf72bc1dbea016d23fd82ee371571f3d9671644d53c93b476755979d"
    "b5ef8004cac279af89bee2069c2fa361618f2c7b74aa35483db3b3164cfb2b396f5729ecbddd81";
const QString serverMessage0 =
    "2f62df407af57c4c7ea544ddc2ab6d09dbf01c6257e384a11b95f391fe6a5b95cdc2dcd2f6924b7d6be329320e73"
    "2a043eaae008a721b56a02e7489f20fc96a2a1ca1abc21c478447fcd42a5b8bb6029699e0d5ba25a57f9f45c3a61"
    "05c230aaf42042e3f90abd088186aa8c2363da26b473e82b9ba9819a1fbf044ce88f0d7bb31e1cd7";
const QString request = "{\"type\":\"request\",\"requestId\":\"1\",\"action\":\"sync.vaults\","
                        "\"payload\":{\"vaults\":[]}}";
const QString clientMessage1 =
    "f8acd29618d412011c35fd1349165b931b30a0022a41b6ae9aecf58f75a688032aa7467d44c0db2b991bb6780def"
    "81a696d997cfe4ed32780af3cfe75681fbe4f6dddd3e276badc1a29246b644fb5d52e8491bca0998836a10a1f1fa"
    "5b50ef95b06e";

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
// The server answers the client's handshake, as the LAN server does.
struct Pair {
    WireTransport* clientWire = nullptr;
    WireTransport* serverWire = nullptr;
    std::unique_ptr<CorvaneConnection> client;
    std::unique_ptr<CorvaneConnection> server;
    QList<CorvaneRequest> served;
    // Everything that crossed, both ways, as a listener records it.
    std::deque<WireMessage> recorded;

    Pair(std::shared_ptr<const OwnerKey> clientKey, std::shared_ptr<const OwnerKey> serverKey) {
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
        server->answerHandshake({"device-server", "Desktop", example::ownerId, channel, {}});
        if (clientKey)
            client->offerChannel(ChannelRole::client, clientKey);
        client->sendHandshake({"device-client", "Laptop", example::ownerId, channel, {}});
    }

    // Carries the client's handshake, then the server's answer and proof: the client is
    // settled, and its proof waits first in its output.
    void handshakes() {
        toServer();
        toClient();
    }
    // Carries everything sent so far, both ways, until nothing moves.
    void flush() {
        while (!clientWire->out.empty() || !serverWire->out.empty()) {
            toServer();
            toClient();
        }
    }
    void toServer() { carry(clientWire, serverWire); }
    void toClient() { carry(serverWire, clientWire); }
    void carry(WireTransport* from, WireTransport* to) {
        for (auto sent = std::exchange(from->out, {}); !sent.empty(); sent.pop_front()) {
            recorded.push_back(sent.front());
            to->receive(sent.front());
        }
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

        QCOMPARE(owner.tagKey, Key(arrayOf<32>(example::tagKey)));

        PrivateChannel client(ChannelRole::client, example::owner(),
                              example::offer(example::clientSecret, 0));
        PrivateChannel server(ChannelRole::server, example::owner(),
                              example::offer(example::serverSecret, 32));
        // The private form: no id, no name, no owner; the tag says "of this owner" to it alone.
        const auto handshake = [](const PrivateChannel& side) {
            const CorvaneHandshake written{"", "", "", {"channel"}, side.handshakeOffer()};
            return QByteArray::fromStdString(written.toJson().dump());
        };
        const QByteArray c = handshake(client);
        const QByteArray s = handshake(server);
        QCOMPARE(QString::fromUtf8(c), example::clientHandshake);
        QCOMPARE(QString::fromUtf8(s), example::serverHandshake);
        const auto read = [](const QByteArray& text) {
            return *CorvaneHandshake::fromJson(Json::parse(text.toStdString())).channel;
        };
        QVERIFY(server.recognizes(read(c)) && client.recognizes(read(s)));
        // A tag made for one role is not taken for the other.
        QVERIFY(!client.recognizes(read(c)) && !server.recognizes(read(s)));

        const TranscriptHash transcript = channelTranscriptHash(c, s);
        QCOMPARE(hexOf(transcript), example::transcript);
        const ChannelPublicKey serverKey = server.handshakeOffer().key;
        const ChannelPublicKey clientKey = client.handshakeOffer().key;
        const ChannelKeys keys =
            deriveChannelKeys(Key(arrayOf<32>(example::clientSecret)), serverKey, transcript);
        QCOMPARE(keys.clientToServer, Key(arrayOf<32>(example::clientToServer)));
        QCOMPARE(keys.serverToClient, Key(arrayOf<32>(example::serverToClient)));
        const Key ownerSeed(arrayOf<32>(example::ownerSeed));
        QCOMPARE(hexOf(signChannelProof(ChannelRole::client, transcript, ownerSeed)),
                 example::clientProof);
        QCOMPARE(hexOf(signChannelProof(ChannelRole::server, transcript, ownerSeed)),
                 example::serverProof);

        // The bytes each side puts on the wire, and what the other side makes of them.
        QByteArray clientFirst = client.start(c, s, serverKey, example::clientIdentity);
        QByteArray serverFirst = server.start(s, c, clientKey, example::serverIdentity);
        QVERIFY(!client.hasOffer() && !server.hasOffer()); // the ephemeral secrets are gone
        QCOMPARE(bytesToHex(clientFirst), example::clientMessage0);
        QCOMPARE(bytesToHex(serverFirst), example::serverMessage0);
        QByteArray request = client.seal({example::request.toUtf8()}, PrivateChannel::Kind::text);
        QCOMPARE(bytesToHex(request), example::clientMessage1);

        QCOMPARE(server.open(clientFirst), PrivateChannel::Kind::proof);
        QCOMPARE(client.open(serverFirst), PrivateChannel::Kind::proof);
        QCOMPARE(clientFirst, example::clientIdentity); // what followed the signature
        QCOMPARE(serverFirst, example::serverIdentity);
        QVERIFY(server.isProven() && client.isProven());
        QCOMPARE(server.open(request), PrivateChannel::Kind::text);
        QCOMPARE(QString::fromUtf8(request), example::request);
    }

    // Both sides prove the owner's key and name themselves inside the channel, then nothing
    // but sealed binary messages cross: a listener sees no owner, device or action, and large
    // messages leave in bounded parts.
    void ownDevicesTalkSealed() {
        Pair pair(example::owner(), example::owner());
        QSignalSpy settled(pair.server.get(), &CorvaneConnection::settled);
        pair.flush();
        QVERIFY(pair.client->isProven());
        QVERIFY(pair.server->isProven());
        QCOMPARE(settled.count(), 1);
        QVERIFY(pair.client->handshakeCompleted().isDone());
        QCOMPARE(pair.server->remoteHandshake()->deviceId, "device-client");
        QCOMPARE(pair.server->remoteHandshake()->deviceName, "Laptop");
        QCOMPARE(pair.server->remoteHandshake()->ownerId, example::ownerId);
        QCOMPARE(pair.client->remoteHandshake()->deviceName, "Desktop");
        for (const WireMessage& message : pair.recorded)
            for (const QByteArray& told : {example::ownerId.toUtf8(), QByteArray("device-"),
                                           QByteArray("Laptop"), QByteArray("Desktop")})
                QVERIFY2(!message.bytes.contains(told), told.constData());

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

        // Larger than a part: several sealed messages, none larger than a peer takes, one
        // message again on the other side.
        const QByteArray large(CorvaneConnection::sealedPartSize * 5 / 2, 'a');
        pair.server->sendBinary({"header", large});
        pair.server->sendJson({{"type", "pong"}, {"padding", large.toStdString()}});
        QCOMPARE(pair.serverWire->out.size(), std::size_t(6));
        for (const WireMessage& message : pair.serverWire->out)
            QVERIFY(message.bytes.size() <= CorvaneConnection::sealedMessageLimit);
        QSignalSpy general(pair.client.get(), &CorvaneConnection::messageReceived);
        pair.flush();
        QCOMPARE(binary.count(), 2);
        QCOMPARE(binary[1][0].toByteArray(), "header" + large);
        QCOMPARE(general.count(), 1);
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

    // A device of another owner: neither side makes a proof or says anything more about
    // itself; the client fails at once, the server settles unproven with no owner, which the
    // server's owner check refuses.
    void anotherOwnerLearnsNothing() {
        Pair pair(randomOwner(), example::owner());
        pair.flush();
        QVERIFY(pair.client->handshakeCompleted().failure());
        QCOMPARE(describeFailure(pair.client->handshakeCompleted().failure()),
                 CorvaneConnection::otherOwnerFailure());
        QVERIFY(pair.server->isSettled() && !pair.server->isProven());
        QVERIFY(pair.server->remoteHandshake()->ownerId.isEmpty());
        for (const WireMessage& message : pair.recorded)
            QVERIFY(!message.binary); // no proof either way
        QCOMPARE(pair.served.size(), 0);
    }

    // Both sides hold the same key, so a peer that got past the tag could try to send the
    // server's own proof back as its own: the role in the signed text refuses it.
    void aReflectedProofIsRefused() {
        auto serverTransport = std::make_unique<WireTransport>();
        WireTransport* serverWire = serverTransport.get();
        CorvaneConnection server(std::move(serverTransport));
        QSignalSpy requests(&server, &CorvaneConnection::requestReceived);
        server.offerChannel(ChannelRole::server, example::owner());
        server.answerHandshake({"device-server", "Desktop", example::ownerId, {"channel"}, {}});

        const ChannelOffer offer = ChannelOffer::generate();
        HandshakeChannelOffer tagged{offer.publicKey(), offer.nonce(), {}};
        tagged.tag =
            peerTag(*example::owner(), PeerTagPurpose::clientHandshake, tagged.taggedBytes());
        const QByteArray c = QByteArray::fromStdString(
            CorvaneHandshake{"", "", "", {"channel"}, tagged}.toJson().dump());
        serverWire->receive({false, c});
        QCOMPARE(serverWire->out.size(), std::size_t(2)); // its handshake and its proof
        const QByteArray s = serverWire->out.front().bytes;
        QByteArray serverProof = serverWire->out.back().bytes;
        const auto peer = CorvaneHandshake::fromJson(Json::parse(s.toStdString()));
        const ChannelKeys keys =
            deriveChannelKeys(offer.secret(), peer.channel->key, channelTranscriptHash(c, s));
        ChannelCipher fromServer(keys.serverToClient);
        ChannelCipher toServer(keys.clientToServer);
        std::uint8_t kind = 0xff;
        QVERIFY(fromServer.open(serverProof, kind)); // the peer reads the server's proof
        QCOMPARE(kind, std::uint8_t(0));
        serverWire->receive({true, toServer.seal({serverProof}, 0)});
        QVERIFY(server.isClosed());
        QCOMPARE(requests.count(), 0);
    }

    // A recorded session played again to the server meets new ephemeral keys.
    void aReplayedSessionGetsNothing() {
        Pair recorded(example::owner(), example::owner());
        recorded.flush();
        recorded.client->request(CorvaneRequestAction::syncVaults, {{"vaults", Json::array()}});
        recorded.flush();
        QCOMPARE(recorded.served.size(), 1);

        auto transport = std::make_unique<WireTransport>();
        WireTransport* wire = transport.get();
        CorvaneConnection server(std::move(transport));
        QSignalSpy requests(&server, &CorvaneConnection::requestReceived);
        server.offerChannel(ChannelRole::server, example::owner());
        server.answerHandshake({"device-server", "Desktop", example::ownerId, {"channel"}, {}});
        const QByteArray clientHandshake = recorded.recorded.front().bytes;
        for (const auto& message : recorded.recorded)
            if (!server.isClosed() && (message.binary || message.bytes == clientHandshake))
                wire->receive(message); // what the client sent: its handshake and sealed ones
        QVERIFY(server.isClosed());
        QVERIFY(!server.isSettled());
        QCOMPARE(requests.count(), 0);
    }

    // A first-version client settles the server unproven, and the server says nothing about
    // itself until its owner has taken the peer; then everything goes in the clear.
    void aFirstVersionClientHearsNothingUntilTaken() {
        Pair pair(nullptr, example::owner());
        pair.flush();
        QVERIFY(pair.server->isSettled() && !pair.server->isProven());
        QCOMPARE(pair.server->remoteHandshake()->deviceId, "device-client");
        QVERIFY(!pair.client->isSettled());
        QVERIFY(!pair.server->localHandshake());
        for (const WireMessage& message : pair.recorded)
            QVERIFY(!message.bytes.contains("Desktop"));

        pair.server->sendAnswer();
        pair.flush();
        QVERIFY(pair.client->isSettled() && !pair.client->isProven());
        QCOMPARE(pair.client->remoteHandshake()->deviceName, "Desktop");
        pair.client->request(CorvaneRequestAction::syncVaults, {{"vaults", Json::array()}});
        QVERIFY(!pair.clientWire->out.front().binary);
        pair.flush();
        QCOMPARE(pair.served.size(), 1);
    }

    // One handshake per connection, on either side and in either form: whatever the checks
    // read is what stays, so a second one ends the connection and nothing after it is taken.
    void aSecondHandshakeEndsTheConnection_data() {
        QTest::addColumn<bool>("atServer");
        QTest::addColumn<bool>("firstVersion");
        QTest::newRow("server, private then clear") << true << false;
        QTest::newRow("server, clear then clear") << true << true;
        QTest::newRow("client, private then clear") << false << false;
        QTest::newRow("client, clear then clear") << false << true;
    }
    void aSecondHandshakeEndsTheConnection() {
        QFETCH(bool, atServer);
        QFETCH(bool, firstVersion);
        Pair pair(firstVersion ? nullptr : example::owner(), example::owner());
        pair.handshakes();
        if (firstVersion) {
            pair.server->sendAnswer();
            pair.toClient();
        }
        const QByteArray second = QByteArray::fromStdString(
            CorvaneHandshake{"device-x", "X", example::ownerId, {}, {}}.toJson().dump());
        CorvaneConnection& target = atServer ? *pair.server : *pair.client;
        (atServer ? pair.serverWire : pair.clientWire)->receive({false, second});
        QVERIFY(target.isClosed());
        QVERIFY((atServer ? pair.serverWire : pair.clientWire)->aborted);
        QVERIFY(target.remoteHandshake()->deviceId != "device-x");
        QCOMPARE(pair.served.size(), 0);
    }

    // Requests that ride ahead of the handshake (a relay's, say) would be served under the
    // proof that follows: the connection ends instead.
    void aRequestBeforeTheHandshakeEndsTheConnection() {
        Pair pair(example::owner(), example::owner());
        pair.serverWire->receive({false, example::request.toUtf8()});
        QVERIFY(pair.server->isClosed());
        QCOMPARE(pair.served.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPrivateChannel)
#include "test_private_channel.moc"
