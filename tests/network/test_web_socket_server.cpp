#include "network/websocket/corvane_web_socket_client.h"
#include "network/websocket/corvane_web_socket_server.h"
#include "network/websocket/http_request_gate.h"
#include "network/websocket/qt_web_socket_transport.h"
#include "network/websocket/web_socket_frames.h"
#include "tests/support/client_frames.h"
#include "tests/support/run_task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <QWebSocket>

#include <ctime>
#include <sys/resource.h>

using namespace corvane;
using namespace corvane::test;
using Json = nlohmann::ordered_json;

namespace {

const QString serverOwner = "owner-a";
template <typename T> QCoro::Task<T> awaitResult(Completion<T> completion) {
    auto waiting = completion.result();
    co_return co_await waiting;
}

// Everything the server sends on a raw socket until it closes it. The event loop runs while
// waiting, since the server lives on this thread.
QByteArray exchange(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
        return "no connection";
    socket.write(request);
    QByteArray answer;
    [[maybe_unused]] const bool closed = QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        15000);
    return answer + socket.readAll();
}

// A peer that speaks just enough WebSocket by hand to fall silent where a test wants: it
// upgrades, sends its handshake, reads and ignores everything after, and writes only what the
// test gives it.
class HandMadePeer : public QObject {
public:
    HandMadePeer() {
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            socket = m_server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, &HandMadePeer::read);
        });
    }
    quint16 port() const { return m_server.serverPort(); }

    QTcpSocket* socket = nullptr;

private:
    void read() {
        if (m_upgraded) {
            socket->readAll();
            return;
        }
        m_head += socket->readAll();
        const qsizetype end = m_head.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        m_upgraded = true;
        const qsizetype keyAt = m_head.indexOf("Sec-WebSocket-Key: ") + 19;
        const QByteArray key = m_head.mid(keyAt, m_head.indexOf("\r\n", keyAt) - keyAt);
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                     QCryptographicHash::Sha1)
                .toBase64();
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                      "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                      accept + "\r\n\r\n");
        const Json handshake = {{"type", "handshake"},
                                {"protocolVersion", 1},
                                {"deviceId", "device-h"},
                                {"deviceName", "Hand"},
                                {"ownerId", serverOwner.toStdString()}};
        writeServerTextFrames(*socket, {QByteArray::fromStdString(handshake.dump())});
    }

    QTcpServer m_server;
    QByteArray m_head;
    bool m_upgraded = false;
};

// A client on a raw socket: it upgrades, then writes only what the test gives it and reads
// only when told to.
class RawClient {
public:
    explicit RawClient(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }

    // Whether the server answered the upgrade with 101.
    bool upgrade() {
        if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; },
                             5000))
            return false;
        socket.write("GET /ws HTTP/1.1\r\n" + upgradeHeaders + "\r\n");
        [[maybe_unused]] const bool answered = QTest::qWaitFor(
            [&] {
                received += socket.readAll();
                return received.contains("\r\n\r\n") ||
                       socket.state() == QAbstractSocket::UnconnectedState;
            },
            5000);
        return received.startsWith("HTTP/1.1 101");
    }
    void sendJson(const Json& object) {
        socket.write(clientFrame(FrameOpcode::text, QByteArray::fromStdString(object.dump())));
    }
    void shakeHands(const QString& owner) {
        sendJson({{"type", "handshake"},
                  {"protocolVersion", 1},
                  {"deviceId", "device-raw"},
                  {"deviceName", "Raw"},
                  {"ownerId", owner.toStdString()}});
    }
    // Whether the server closed the connection within `ms` (reading what comes meanwhile).
    bool closedWithin(int ms) {
        return QTest::qWaitFor(
            [&] {
                received += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            ms);
    }

    QTcpSocket socket;
    QByteArray received;
};

QString failureOf(Completion<CorvaneResponse> completion) {
    try {
        runTask(awaitResult(std::move(completion)));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace

class TestWebSocketServer : public QObject {
    Q_OBJECT

    std::unique_ptr<CorvaneWebSocketServer> m_server;
    QList<CorvaneRequest> m_handled;
    bool m_handlerFails = false;
    bool m_handlerWaits = false;
    // When set, the answer goes in two parts with a wait for `m_release` between them.
    bool m_answerInParts = false;
    // When set, the answer carries these bytes, written as the sync answers are.
    QByteArray m_answerBytes;
    Completion<bool> m_release;

    quint16 port() const { return m_server->serverPort(); }

    std::unique_ptr<CorvaneWebSocketClient> client(const QString& owner) {
        return std::make_unique<CorvaneWebSocketClient>("device-b", "Laptop", owner);
    }

private slots:
    void init() {
        m_handled.clear();
        m_handlerFails = false;
        m_handlerWaits = false;
        m_answerBytes.clear();
        m_answerInParts = false;
        auto handler = [this](QPointer<CorvaneConnection> connection,
                              CorvaneRequest request) -> QCoro::Task<> {
            m_handled.append(request);
            if (m_handlerFails)
                throw StateError("store is gone");
            if (m_handlerWaits) {
                auto released = m_release.result();
                co_await released;
            }
            if (m_answerInParts) {
                JsonTextWriter writer;
                CorvaneResponse::writeSuccessHead(writer, request.requestId);
                writer.raw("{\"parts\":[\"first\",");
                if (!connection)
                    co_return;
                connection->sendTextPart(writer.take(), false);
                auto released = m_release.result();
                co_await released;
                writer.raw("\"second\"]}}");
                if (connection)
                    connection->sendTextPart(writer.take(), true);
                co_return;
            }
            if (!m_answerBytes.isEmpty()) {
                JsonTextWriter writer;
                CorvaneResponse::writeSuccessHead(writer, request.requestId);
                writer.raw("{\"encryptedData\":");
                writer.bytes(m_answerBytes);
                writer.raw("}}");
                if (connection)
                    connection->sendText(writer.take());
                co_return;
            }
            CorvaneResponse response;
            response.requestId = request.requestId;
            response.ok = true;
            response.payload = {{"served", requestActionToString(request.action).toStdString()}};
            if (connection)
                connection->sendResponse(response);
        };
        m_server = std::make_unique<CorvaneWebSocketServer>(
            "device-a", "Desk", serverOwner, handler, QHostAddress(QHostAddress::LocalHost), 0);
        runTask(m_server->start());
    }
    void cleanup() {
        m_release.complete(true);
        m_release = {};
        runTask(m_server->stop());
        m_server.reset();
    }

    void httpRequestsOtherThanAnUpgrade_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("root") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n")
                              << QByteArray("404");
        QTest::newRow("/wsx") << "GET /wsx HTTP/1.1\r\n" + upgradeHeaders + "\r\n"
                              << QByteArray("404");
        QTest::newRow("/ws/x") << "GET /ws/x HTTP/1.1\r\n" + upgradeHeaders + "\r\n"
                               << QByteArray("404");
        QTest::newRow("plain GET /ws")
            << QByteArray("GET /ws HTTP/1.1\r\nHost: x\r\n\r\n") << QByteArray("400");
        QTest::newRow("POST upgrade") << "POST /ws HTTP/1.1\r\n" + upgradeHeaders + "\r\n"
                                      << QByteArray("400");
        QTest::newRow("version 8")
            << "GET /ws HTTP/1.1\r\n" +
                   QByteArray(upgradeHeaders).replace("Version: 13", "Version: 8") + "\r\n"
            << QByteArray("400");
        QTest::newRow("short key")
            << "GET /ws HTTP/1.1\r\n" +
                   QByteArray(upgradeHeaders).replace("dGhlIHNhbXBsZSBub25jZQ==", "c2hvcnQ=") +
                   "\r\n"
            << QByteArray("400");
        QTest::newRow("head too long")
            << "GET /ws HTTP/1.1\r\nX: " + QByteArray(HttpRequestGate::maxHeadSize + 10, 'a')
            << QByteArray("400");
    }
    void httpRequestsOtherThanAnUpgrade() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        const QByteArray answer = exchange(port(), request);
        QVERIFY2(answer.startsWith("HTTP/1.1 " + status + ' '), answer.constData());
        QVERIFY(answer.contains("\r\nContent-Length: 0\r\n"));
        QVERIFY(answer.endsWith("\r\n\r\n")); // no body
    }

    void silentClientTimesOut() {
        m_server->setRequestTimeout(std::chrono::milliseconds(200));
        QCOMPARE(exchange(port(), {}).left(12), QByteArray("HTTP/1.1 408"));
        QCOMPARE(exchange(port(), "GET /ws HTTP/1.1\r\nHost:").left(12),
                 QByteArray("HTTP/1.1 408"));
    }

    // An upgrade on a raw socket: 101, then the server's handshake as the first text frame.
    void rawUpgradeGetsTheHandshake() {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /ws HTTP/1.1\r\n" + upgradeHeaders +
                     "Sec-WebSocket-Extensions: permessage-deflate\r\n\r\n");
        QByteArray received;
        qsizetype headEnd = -1;
        QTRY_VERIFY_WITH_TIMEOUT((received += socket.readAll(),
                                  headEnd = received.indexOf("\r\n\r\n"),
                                  headEnd > 0 && received.size() > headEnd + 6),
                                 10000);
        QVERIFY(received.startsWith("HTTP/1.1 101"));
        QVERIFY(received.contains("s3pPLMBiTxaQ9kYGzzhZRbK+xOo=")); // RFC 6455's accept value
        const QByteArray frame = received.mid(headEnd + 4);
        QCOMPARE(quint8(frame[0]), quint8(0x81)); // one final text frame, unmasked
        // With its capabilities the handshake passes 125 bytes: a 16-bit length follows.
        QCOMPARE(quint8(frame[1]), quint8(126));
        QTRY_VERIFY((received += socket.readAll(), received.size() >= headEnd + 4 + 4));
        const int length = (quint8(received[headEnd + 6]) << 8) | quint8(received[headEnd + 7]);
        QTRY_VERIFY((received += socket.readAll(), received.size() >= headEnd + 4 + 4 + length));
        const QByteArray text = received.mid(headEnd + 4 + 4, length);
        QCOMPARE(Json::parse(text.toStdString()),
                 Json::parse("{\"type\":\"handshake\",\"protocolVersion\":1,\"deviceId\":"
                             "\"device-a\",\"deviceName\":\"Desk\",\"ownerId\":\"owner-a\","
                             "\"capabilities\":[\"cards.keys\",\"attachments.paged\","
                             "\"attachments.binary\"]}"));
    }

    // With the owner's key the server speaks second, in the form the peer's handshake calls
    // for: a first-version peer of this owner hears who it is once admitted; a refused one hears
    // nothing about this device.
    void aServerWithTheOwnerKeyAnswersInThePeersForm_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("answered");
        QTest::newRow("this owner") << serverOwner << true;
        QTest::newRow("another owner") << "owner-b" << false;
    }
    void aServerWithTheOwnerKeyAnswersInThePeersForm() {
        QFETCH(QString, owner);
        QFETCH(bool, answered);
        Key seed;
        seed.data()[0] = 9;
        m_server->setOwnerKey(std::make_shared<const OwnerKey>(OwnerKey::fromSeed(seed)));
        RawClient raw(port());
        QVERIFY(raw.upgrade());
        raw.received.clear();
        QTest::qWait(200);
        QCOMPARE(raw.received += raw.socket.readAll(), QByteArray());
        raw.shakeHands(owner);
        if (answered) {
            QTRY_VERIFY((raw.received += raw.socket.readAll()).contains("\"deviceName\":\"Desk\""));
            QVERIFY(!raw.received.contains("\"channel\""));
        } else {
            QVERIFY(raw.closedWithin(5000));
            QVERIFY(!raw.received.contains("Desk"));
            QVERIFY(!raw.received.contains("device-a"));
        }
    }

    void clientConnectsOnceAndIsServed() {
        auto peer = client(serverOwner);
        CorvaneConnection* connection = runTask(peer->connect("127.0.0.1", port()));
        QVERIFY(peer->isConnected());
        QCOMPARE(connection->remoteHandshake()->deviceName, QString("Desk"));
        QCOMPARE(runTask(peer->connect("127.0.0.1", port())), connection);
        QTRY_COMPARE(m_server->connectionCount(), std::size_t(1));

        auto pending = connection->request(CorvaneRequestAction::syncCards, {{"vaultId", "v"}});
        const auto response = runTask(awaitResult(pending));
        QVERIFY(response.ok);
        QCOMPARE(response.payload, (Json{{"served", "sync.cards"}}));
        QCOMPARE(m_handled.size(), 1);
        QCOMPARE(m_handled[0].payload, (Json{{"vaultId", "v"}}));

        QSignalSpy pongs(connection, &CorvaneConnection::messageReceived);
        connection->sendJson({{"type", "ping"}});
        QTRY_COMPARE(pongs.count(), 1);
        QCOMPARE(pongs.at(0).at(0).value<Json>(), (Json{{"type", "pong"}}));

        runTask(peer->disconnect());
        QVERIFY(!peer->isConnected());
        QTRY_COMPARE(m_server->connectionCount(), std::size_t(0));
    }

    // An answer of many pieces goes out as one message in several frames; the library on the
    // other side puts it together, and answers that follow stay in order.
    void largeAnswersArriveWhole() {
        m_answerBytes = QByteArray(3 * JsonTextWriter::pieceSize / 2, char(0));
        for (qsizetype i = 0; i < m_answerBytes.size(); ++i)
            m_answerBytes[i] = char(i * 7);
        auto peer = client(serverOwner);
        CorvaneConnection* connection = runTask(peer->connect("127.0.0.1", port()));
        connection->admitUnproven(); // a first-version server, taken
        auto first = connection->request(CorvaneRequestAction::syncCards, {});
        auto second = connection->request(CorvaneRequestAction::syncVaults, {});
        const auto answer = runTask(awaitResult(first));
        QVERIFY(answer.ok);
        const auto& data = answer.payload["encryptedData"];
        QVERIFY(data.is_binary());
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(data.get_binary().data()),
                            qsizetype(data.get_binary().size())),
                 m_answerBytes);
        QVERIFY(runTask(awaitResult(second)).ok);
    }

    void aPeerThatShakesHandsAndThenNeverAnswersTimesOut() {
        HandMadePeer silent;
        auto peer = client(serverOwner);
        peer->setSilenceLimit(std::chrono::milliseconds(300));
        CorvaneConnection* connection = runTask(peer->connect("127.0.0.1", silent.port()));
        QCOMPARE(connection->remoteHandshake()->deviceId, QString("device-h"));
        QCOMPARE(failureOf(connection->request(CorvaneRequestAction::syncCards, {})),
                 QString("The peer sent nothing for 300 ms"));
        QVERIFY(!peer->isConnected());
        runTask(peer->disconnect());
    }

    void aPeerThatFallsSilentHalfwayThroughALargeAnswerTimesOut() {
        HandMadePeer halting;
        auto peer = client(serverOwner);
        peer->setSilenceLimit(std::chrono::milliseconds(300));
        CorvaneConnection* connection = runTask(peer->connect("127.0.0.1", halting.port()));
        connection->admitUnproven();
        auto pending = connection->request(CorvaneRequestAction::syncCards, {});
        // One text frame announced at 1 MiB, of which 4 KiB come every 100 ms for well past
        // the limit, and then nothing.
        QByteArray header("\x81\x7f", 2);
        header.append(QByteArray::fromHex("0000000000100000"));
        halting.socket->write(header);
        int sent = 0;
        QTimer streaming;
        connect(&streaming, &QTimer::timeout, this, [&] {
            if (sent < 12 && halting.socket) {
                halting.socket->write(QByteArray(4096, ' '));
                ++sent;
            }
        });
        streaming.start(100);
        QCOMPARE(failureOf(pending), QString("The peer sent nothing for 300 ms"));
        // The bytes that kept coming kept it alive: it failed only once they stopped.
        QCOMPARE(sent, 12);
        runTask(peer->disconnect());
    }

    void abortEndsAClientThatIsStillOpening() {
        // A listener that never answers the upgrade.
        QTcpServer mute;
        QVERIFY(mute.listen(QHostAddress::LocalHost, 0));
        auto peer = client(serverOwner);
        auto opening = peer->connect("127.0.0.1", mute.serverPort());
        QTRY_VERIFY(mute.hasPendingConnections());
        peer->abort("Sync stopped: Corvane was paused");
        CORVANE_VERIFY_THROWS(runTask(std::move(opening)), StateError,
                              "Sync stopped: Corvane was paused");
        // Without an abort, opening gives up after the silence limit.
        peer->setSilenceLimit(std::chrono::milliseconds(200));
        CORVANE_VERIFY_THROWS(runTask(peer->connect("127.0.0.1", mute.serverPort())), TimeoutError,
                              "The peer sent nothing for 200 ms");
    }

    // A peer of another owner, one that asks before its handshake, and one that names this
    // owner in a second handshake after another's: each is closed, and none is served.
    void peersThatAreNotThisOwnersAreClosed_data() {
        QTest::addColumn<QStringList>("handshakeOwners");
        QTest::newRow("another owner") << QStringList{"owner-b"};
        QTest::newRow("no handshake") << QStringList{};
        QTest::newRow("another owner, then this one") << QStringList{"owner-b", serverOwner};
        QTest::newRow("this owner twice") << QStringList{serverOwner, serverOwner};
    }
    void peersThatAreNotThisOwnersAreClosed() {
        QFETCH(QStringList, handshakeOwners);
        RawClient raw(port());
        QVERIFY(raw.upgrade());
        for (const QString& owner : handshakeOwners)
            raw.shakeHands(owner);
        raw.sendJson(
            CorvaneRequest{"r1", CorvaneRequestAction::syncVaults, {{"vaults", Json::array()}}}
                .toJson());
        QVERIFY(raw.closedWithin(5000));
        QVERIFY(m_handled.isEmpty());
        QVERIFY(!raw.received.contains("\"ok\":true"));
    }

    // The same through the client: another owner's device learns it was refused.
    void aClientOfAnotherOwnerIsClosed() {
        auto stranger = client("owner-b");
        CorvaneConnection* connection = runTask(stranger->connect("127.0.0.1", port()));
        const QPointer<CorvaneConnection> open = connection;
        QTRY_VERIFY(!open || open->isClosed());
        QVERIFY(m_handled.isEmpty());
    }

    void handlerFailureBecomesAnErrorResponse() {
        m_handlerFails = true;
        auto peer = client(serverOwner);
        CorvaneConnection* connection = runTask(peer->connect("127.0.0.1", port()));
        auto pending = connection->request(CorvaneRequestAction::syncCards, Json::object());
        const auto response = runTask(awaitResult(pending));
        QVERIFY(!response.ok);
        QCOMPARE(*response.error, QString("store is gone"));
        QCOMPARE(response.requestId,
                 QString::fromStdString(Json(response.toJson())["requestId"].get<std::string>()));
        QVERIFY(!connection->isClosed());
    }

    void stopClosesConnectionsBeingServed() {
        m_handlerWaits = true;
        auto peer = client(serverOwner);
        CorvaneConnection* connection = runTask(peer->connect("127.0.0.1", port()));
        auto pending = connection->request(CorvaneRequestAction::syncCards, Json::object());
        QTRY_COMPARE(m_handled.size(), 1);
        runTask(m_server->stop());
        QVERIFY(!m_server->isStarted());
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(awaitResult(pending)));
        QTRY_VERIFY(!peer->isConnected());
        // A stopped server starts again.
        runTask(m_server->start());
        QVERIFY(m_server->serverPort() != 0);
    }

    // A message in parts goes on the wire as it is made, and arrives as one message.
    void partsOfAnAnswerGoOutAsTheyAreMade() {
        m_answerInParts = true;
        RawClient raw(port());
        QVERIFY(raw.upgrade());
        raw.shakeHands(serverOwner);
        raw.received.clear();
        raw.sendJson(
            CorvaneRequest{"r1", CorvaneRequestAction::syncCards, Json::object()}.toJson());
        // The first part's frame, before the answer is complete: text (0x1), not final.
        QTRY_VERIFY((raw.received += raw.socket.readAll(), raw.received.contains("first")));
        QVERIFY(raw.received.contains(char(0x01)));
        m_release.complete(true);

        auto peer = client(serverOwner);
        CorvaneConnection* connection = runTask(peer->connect("127.0.0.1", port()));
        m_release = {};
        auto pending = connection->request(CorvaneRequestAction::syncCards, {});
        QTRY_COMPARE(m_handled.size(), 2);
        m_release.complete(true);
        const auto answer = runTask(awaitResult(pending));
        QCOMPARE(answer.payload["parts"], Json::parse(R"(["first","second"])"));
    }

    // A stop waiting for a peer that never answers the close takes no one new meanwhile.
    void stopTakesNoNewPeerWhileItCloses() {
        RawClient slow(port());
        QVERIFY(slow.upgrade());
        slow.shakeHands(serverOwner);
        QTRY_COMPARE(m_server->connectionCount(), std::size_t(1));
        auto stopping = m_server->stop();
        RawClient late(port());
        const bool upgraded = late.upgrade();
        runTask(std::move(stopping));
        QVERIFY(!upgraded);
        QVERIFY(late.closedWithin(5000));
        QCOMPARE(m_server->connectionCount(), std::size_t(0));
    }

    // An IPv6 host, as DNS-SD may give one, is dialled like any other.
    void ipv6HostsAreDialled() {
        CorvaneWebSocketServer onIpv6("device-a", "Desk", serverOwner, {},
                                      QHostAddress(QHostAddress::LocalHostIPv6), 0);
        runTask(onIpv6.start());
        auto peer = client(serverOwner);
        CorvaneConnection* connection = runTask(peer->connect("::1", onIpv6.serverPort()));
        QCOMPARE(connection->remoteHandshake()->deviceId, QString("device-a"));
        runTask(peer->disconnect());
        runTask(onIpv6.stop());
    }

    void clientFailures() {
        auto peer = client(serverOwner);
        const quint16 unused = port();
        runTask(m_server->stop());
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(peer->connect("127.0.0.1", unused)));
        QVERIFY(!peer->isConnected());
    }

    // Upgraded sockets that never speak, or stop speaking, do not hold a place for long.
    void silentConnectionsAreClosed() {
        ServerLimits limits;
        limits.handshakeTimeout = std::chrono::milliseconds(300);
        limits.idleTimeout = std::chrono::milliseconds(600);
        m_server->setLimits(limits);
        RawClient mute(port());
        QVERIFY(mute.upgrade());
        RawClient quiet(port());
        QVERIFY(quiet.upgrade());
        quiet.shakeHands(serverOwner);
        QVERIFY(mute.closedWithin(5000));
        // The handshake was in time: only idling ends this one.
        QCOMPARE(quiet.socket.state(), QAbstractSocket::ConnectedState);
        QVERIFY(quiet.closedWithin(5000));
        QTRY_COMPARE(m_server->connectionCount(), std::size_t(0));
    }

    // Places are counted from the accept on, per address; a freed place is taken again.
    void connectionsBeyondTheAddressCapAreRefused() {
        ServerLimits limits;
        limits.maxConnectionsPerAddress = 2;
        m_server->setLimits(limits);
        // One still in its HTTP request, one upgraded.
        auto first = std::make_unique<RawClient>(port());
        QTRY_VERIFY(first->socket.state() == QAbstractSocket::ConnectedState);
        RawClient second(port());
        QVERIFY(second.upgrade());
        RawClient third(port());
        QVERIFY(!third.upgrade());
        QVERIFY(third.closedWithin(5000));
        first.reset();
        // The place is taken again once the server has noticed the close.
        QTRY_VERIFY(RawClient(port()).upgrade());
    }

    // Strangers that open sockets and never finish cannot lock the owner's devices out: at the
    // cap a newcomer takes the place of the oldest socket without a settled handshake, then of
    // the oldest without proof; a device that has proven the owner's key keeps its place.
    void atTheCapTheOldestUnprovenGivesWay() {
        Key seed;
        seed.data()[0] = 7;
        const auto owner = std::make_shared<const OwnerKey>(OwnerKey::fromSeed(seed));
        m_server->setOwnerKey(owner);
        ServerLimits limits;
        limits.maxConnections = 3;
        m_server->setLimits(limits);
        // Shakes hands and waits until a request has been served: the handshake is read.
        const auto shakeHands = [this](RawClient& raw) {
            const qsizetype handled = m_handled.size();
            raw.shakeHands(serverOwner);
            raw.sendJson({{"type", "request"},
                          {"requestId", "r"},
                          {"action", "sync.cards"},
                          {"payload", {{"vaultId", "v"}}}});
            return QTest::qWaitFor([&] { return m_handled.size() > handled; }, 5000);
        };
        auto device = client(serverOwner);
        device->setOwnerKey(owner);
        CorvaneConnection* proven = runTask(device->connect("127.0.0.1", port()));
        QVERIFY(proven->isProven());
        RawClient settled(port()); // a first-version handshake: settled, unproven
        QVERIFY(settled.upgrade());
        QVERIFY(shakeHands(settled));
        RawClient halfSent(port());
        QTRY_VERIFY(halfSent.socket.state() == QAbstractSocket::ConnectedState);

        RawClient next(port());
        QVERIFY(next.upgrade());
        QVERIFY(halfSent.closedWithin(5000));
        QCOMPARE(settled.socket.state(), QAbstractSocket::ConnectedState);
        RawClient after(port());
        QVERIFY(after.upgrade());
        QVERIFY(next.closedWithin(5000)); // the oldest without a handshake
        RawClient last(port());
        QVERIFY(last.upgrade());
        QVERIFY(after.closedWithin(5000));
        RawClient shaking(port());
        QVERIFY(shaking.upgrade());
        QVERIFY(last.closedWithin(5000));
        QVERIFY(shakeHands(shaking));
        RawClient latest(port());
        QVERIFY(latest.upgrade());
        // Only settled ones are left to give way: the oldest of them goes.
        QVERIFY(settled.closedWithin(5000));
        QVERIFY(!proven->isClosed());
        const auto response = runTask(
            awaitResult(proven->request(CorvaneRequestAction::syncCards, {{"vaultId", "v"}})));
        QVERIFY(response.ok);
        runTask(device->disconnect());
    }

    // Before the peer is admitted a message may be small only; after it the usual sizes pass.
    void aLargeMessageBeforeAdmissionIsRefused() {
        RawClient early(port());
        QVERIFY(early.upgrade());
        // Announced at 200 MB: refused on the frame's header, nothing buffered.
        early.socket.write(
            clientFrame(FrameOpcode::text, QByteArray(1024, ' '), true, 200'000'000));
        QVERIFY(early.closedWithin(5000));

        // While the admission decides, a settled peer is no larger than before.
        Completion<bool> deciding;
        m_server->setPeerAdmission(
            [deciding](QPointer<CorvaneConnection>) -> QCoro::Task<std::optional<QString>> {
                auto decided = deciding.result();
                co_await decided;
                co_return std::nullopt;
            });
        RawClient waiting(port());
        QVERIFY(waiting.upgrade());
        waiting.shakeHands(serverOwner);
        waiting.socket.write(
            clientFrame(FrameOpcode::text, QByteArray(1024, ' '), true, 256 * 1024 * 1024));
        QVERIFY(waiting.closedWithin(5000));
        deciding.complete(true);

        // Once admitted, the usual sizes pass.
        RawClient late(port());
        QVERIFY(late.upgrade());
        late.shakeHands(serverOwner);
        const QByteArray padding(CorvaneConnection::unprovenMessageLimit * 2, 'x');
        late.sendJson({{"type", "request"},
                       {"requestId", "r1"},
                       {"action", "sync.vaults"},
                       {"payload", {{"padding", padding.toStdString()}}}});
        QTRY_COMPARE(m_handled.size(), 1);
    }

    // A peer that sends requests and never reads the answers: the answers queued for it stay
    // bounded, the rest of its requests wait, and they are all answered once it reads.
    void requestsWaitWhileAnswersPileUp() {
        ServerLimits limits;
        limits.outputBound = 2 * 1024 * 1024;
        m_server->setLimits(limits);
        m_answerBytes = QByteArray(1024 * 1024, 'a');
        RawClient greedy(port());
        greedy.socket.setReadBufferSize(64 * 1024);
        QVERIFY(greedy.upgrade());
        greedy.shakeHands(serverOwner);
        constexpr int requests = 60;
        for (int i = 0; i < requests; ++i) {
            greedy.sendJson(CorvaneRequest{QStringLiteral("r%1").arg(i),
                                           CorvaneRequestAction::syncCards, Json::object()}
                                .toJson());
        }
        QTest::qWait(1500);
        // About 3.6 MB per answer as text: a few fit the bound and the socket buffers.
        QVERIFY2(m_handled.size() < requests / 2, qPrintable(QString::number(m_handled.size())));
        greedy.socket.setReadBufferSize(0);
        QTRY_VERIFY_WITH_TIMEOUT((greedy.socket.readAll(), m_handled.size() == requests), 30000);
    }

    // Out of file descriptors, the server pauses accepting instead of spinning, and serves the
    // waiting peer once descriptors are free again.
    void acceptingResumesAfterTheDescriptorLimit() {
        rlimit original{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &original), 0);
        const auto restore = qScopeGuard([&] { setrlimit(RLIMIT_NOFILE, &original); });
        const int open = int(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size());
        rlimit tight = original;
        tight.rlim_cur = rlim_t(open + 12);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);
        // Each connection takes two descriptors in this process, the client's and the server's.
        std::vector<std::unique_ptr<QTcpSocket>> holders;
        for (int i = 0; i < 12; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, port());
            QTest::qWait(20);
            holders.push_back(std::move(socket));
        }
        const std::clock_t before = std::clock();
        QTest::qWait(500);
        const double busy = double(std::clock() - before) / CLOCKS_PER_SEC;
        // A spinning accept would take the whole half second.
        QVERIFY2(busy < 0.25, qPrintable(QString::number(busy)));
        holders.clear();
        setrlimit(RLIMIT_NOFILE, &original);
        RawClient late(port());
        QVERIFY(late.upgrade());
    }

    void portInUseFailsTheStart() {
        CorvaneWebSocketServer second("x", "y", "z", {}, QHostAddress(QHostAddress::LocalHost),
                                      port());
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(second.start()));
    }
};

QTEST_GUILESS_MAIN(TestWebSocketServer)
#include "test_web_socket_server.moc"
