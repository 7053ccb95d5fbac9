/*
 * Drives a CorvaneConnection over an in-memory transport and checks how requests, handshakes and
 * incoming frames are settled. Tests feed the connection by emitting the transport's signals and
 * read what it sent from the transport's list. Answers come back as completions, which the helpers
 * wait on and turn into a result or an error text. Every test function and data row gets a fresh
 * connection, so no request ids, handshakes or closed states carry over.
 */
#include "network/protocol/corvane_connection.h"
#include "tests/network/fake_transport.h"
#include "tests/support/run_task.h"

#include <QSignalSpy>
#include <QtTest>

using namespace corvane;
using namespace corvane::test;
using Json = nlohmann::ordered_json;

namespace {

// The completion is taken by value, so the coroutine's own frame keeps it alive while the wait is
// suspended.
template <typename T> QCoro::Task<T> awaitResult(Completion<T> completion) {
    auto waiting = completion.result();
    co_return co_await waiting;
}

// Gives the error's text, or an empty string when the wait succeeds, so comparing with an expected
// reason also catches a missing failure.
template <typename T> QString failureText(Completion<T> completion) {
    try {
        runTask(awaitResult(std::move(completion)));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

QString response(const QString& id, bool ok = true) {
    return QStringLiteral("{\"type\":\"response\",\"requestId\":\"%1\",\"ok\":%2}")
        .arg(id, ok ? "true" : "false");
}

// Tests rely on the device id being exactly "d": one swaps it for "e" to tell a second handshake
// from the first.
const QString validHandshake = "{\"type\":\"handshake\",\"protocolVersion\":1,\"deviceId\":\"d\","
                               "\"deviceName\":\"n\",\"ownerId\":\"o\"}";

} // namespace

class TestConnection : public QObject {
    Q_OBJECT

    FakeTransport* m_transport = nullptr;
    // Owns the transport as well; m_transport only points into it and must not be used after
    // cleanup().
    std::unique_ptr<CorvaneConnection> m_connection;

    // Tests check the outcome right after this call, so they count on the connection handling the
    // frame within the emit.
    void deliver(const QString& text) { emit m_transport->textReceived(text); }
    // The connection makes up the request ids, so a test must read them from the sent frame before
    // it can answer.
    QString sentId(int index) const {
        return QString::fromStdString(
            Json::parse(m_transport->sent.at(index).toStdString())["requestId"].get<std::string>());
    }

private slots:
    void init() {
        auto transport = std::make_unique<FakeTransport>();
        // The address is taken before ownership moves into the connection; the object itself stays
        // where it is.
        m_transport = transport.get();
        m_connection = std::make_unique<CorvaneConnection>(std::move(transport));
    }
    void cleanup() { m_connection.reset(); }

    void responsesFindTheirRequests() {
        auto first =
            m_connection->request(CorvaneRequestAction::syncVaults, {{"vaults", Json::array()}});
        auto second = m_connection->request(CorvaneRequestAction::syncCards, Json::object());
        QVERIFY(sentId(0).endsWith("-1"));
        QVERIFY(sentId(1).endsWith("-2"));
        // ordered_json keeps keys in insertion order and compares them so, which pins the order of
        // the fields too.
        QCOMPARE(Json::parse(m_transport->sent.at(0).toStdString()),
                 Json::parse("{\"type\":\"request\",\"requestId\":\"" + sentId(0).toStdString() +
                             "\",\"action\":\"sync.vaults\",\"payload\":{\"vaults\":[]}}"));
        // Answered in reverse and with different outcomes: matching by arrival order instead of by
        // id would swap the two results.
        deliver(response(sentId(1), false));
        deliver(response(sentId(0)));
        QCOMPARE(runTask(awaitResult(second)).ok, false);
        QCOMPARE(runTask(awaitResult(first)).ok, true);
    }

    void strayAndRepeatedResponsesChangeNothing() {
        QSignalSpy failed(m_connection.get(), &CorvaneConnection::messageFailed);
        auto pending = m_connection->request(CorvaneRequestAction::syncCards, Json::object());
        deliver(response("unknown"));
        QVERIFY(!pending.isDone());
        deliver(response(sentId(0), true));
        // The repeat says false, so a result that could be overwritten would show up in the check
        // for true below.
        deliver(response(sentId(0), false));
        QCOMPARE(runTask(awaitResult(pending)).ok, true);
        QCOMPARE(failed.count(), 0);
    }

    void closingFailsWaitersAndLaterSends() {
        QSignalSpy closed(m_connection.get(), &CorvaneConnection::closed);
        auto first = m_connection->request(CorvaneRequestAction::syncCards, Json::object());
        auto second = m_connection->request(CorvaneRequestAction::syncCards, Json::object());
        runTask(m_connection->close());
        QCOMPARE(failureText(first), QString("Connection closed"));
        QCOMPARE(failureText(second), QString("Connection closed"));
        // A handshake that never came counts as a waiter too, even when first asked for after the
        // close.
        QCOMPARE(failureText(m_connection->handshakeCompleted()), QString("Connection closed"));
        QCOMPARE(closed.count(), 1);
        // Once closed, the call itself throws; a send that breaks on an open connection fails the
        // returned completion instead.
        CORVANE_VERIFY_THROWS(m_connection->request(CorvaneRequestAction::syncCards, {}),
                              StateError, "Connection is closed");
        CORVANE_VERIFY_THROWS(m_connection->sendJson(Json::object()), StateError,
                              "Connection is closed");
        // A late response, and every later frame, is dropped.
        QSignalSpy messages(m_connection.get(), &CorvaneConnection::messageReceived);
        deliver("{\"type\":\"ping\"}");
        QCOMPARE(messages.count(), 0);
    }

    void aSilentPeerFailsTheWaitersOnlyWhileAwaited() {
        using namespace std::chrono_literals;
        // Settles the handshake first, so that it is not something still awaited during the idle
        // stretch.
        deliver(validHandshake);
        m_connection->setSilenceLimit(300ms);
        // Nothing awaited: an idle connection may stay silent.
        QTest::qWait(500);
        QVERIFY(!m_connection->isClosed());

        // A request answered bit by bit, each bit within the limit, lives past it.
        auto streamed = m_connection->request(CorvaneRequestAction::syncCards, Json::object());
        // Six gaps of 100 ms make about 600 ms, twice the limit, yet no single gap reaches 300 ms.
        // It passes only if activity restarts the count.
        for (int i = 0; i < 6; ++i) {
            QTest::qWait(100);
            emit m_transport->activity();
        }
        deliver(response(sentId(0)));
        QVERIFY(runTask(awaitResult(streamed)).ok);
        QVERIFY(!m_connection->isClosed());

        // Then nothing more: the waiter fails with the reason and the socket is dropped.
        auto unanswered = m_connection->request(CorvaneRequestAction::syncCards, Json::object());
        QCOMPARE(failureText(unanswered), QString("The peer sent nothing for 300 ms"));
        QVERIFY(m_connection->isClosed());
        QVERIFY(m_transport->aborted);
    }

    void aPeerThatNeverShakesHandsTimesOut() {
        // A whole second is worded as "1 second" in the error, while 300 ms above stays in
        // milliseconds.
        m_connection->setSilenceLimit(std::chrono::seconds(1));
        QCOMPARE(failureText(m_connection->handshakeCompleted()),
                 QString("The peer sent nothing for 1 second"));
    }

    void abortFailsWaitersWithTheReason() {
        auto pending = m_connection->request(CorvaneRequestAction::syncCards, Json::object());
        // The fake emits ended from within abort(), so the given reason has to win over the plain
        // "Connection closed".
        m_connection->abort("Sync stopped: Corvane was paused");
        QCOMPARE(failureText(pending), QString("Sync stopped: Corvane was paused"));
        QVERIFY(m_transport->aborted);
    }

    void socketErrorFailsWaitersWithIt() {
        auto pending = m_connection->request(CorvaneRequestAction::syncCards, Json::object());
        emit m_transport->failed("Network unreachable");
        QCOMPARE(failureText(pending), QString("Network unreachable"));
        QVERIFY(m_connection->isClosed());
    }

    void failedSendFailsTheRequestNotTheCaller() {
        // The transport now throws StateError from sendText; request() must still return normally
        // and hand the error to the waiter.
        m_transport->failSends = true;
        auto pending = m_connection->request(CorvaneRequestAction::syncCards, Json::object());
        QCOMPARE(failureText(pending), QString("socket broken"));
    }

    // There is no second try: the wait fails with the reason, and the connection ends.
    void invalidFirstHandshakeFailsTheWait() {
        // This frame also lacks the device and owner fields, but the error names the version. The
        // wait starts only afterwards, so the failure must be kept for it.
        deliver("{\"type\":\"handshake\",\"protocolVersion\":2}");
        QCOMPARE(failureText(m_connection->handshakeCompleted()),
                 QString("Unsupported protocol version: 2"));
        QVERIFY(m_connection->isClosed());
        QVERIFY(m_transport->aborted);
        QVERIFY(!m_connection->remoteHandshake());
    }

    // What was checked stays: a second handshake, valid or not, ends the connection.
    void aSecondHandshakeEndsTheConnection_data() {
        QTest::addColumn<QString>("second");
        // Only the quoted value "d" matches, not the key names, so this stays a valid handshake
        // from another device.
        QTest::newRow("valid") << QString(validHandshake).replace("\"d\"", "\"e\"");
        QTest::newRow("invalid") << "{\"type\":\"handshake\"}";
    }
    void aSecondHandshakeEndsTheConnection() {
        QFETCH(QString, second);
        deliver(validHandshake);
        QCOMPARE(runTask(awaitResult(m_connection->handshakeCompleted())).deviceId, QString("d"));
        deliver(second);
        QVERIFY(m_connection->isClosed());
        QVERIFY(m_transport->aborted);
        // Still "d", not "e": the first handshake survives the end of the connection.
        QCOMPARE(m_connection->remoteHandshake()->deviceId, QString("d"));
    }

    void framesGoToTheirChannel_data() {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("requests");
        // The numbers are the expected counts of messages, failures and requests. An object
        // without a usable type is still a message, while an array parses but raises none of the
        // three.
        QTest::newRow("ping") << "{\"type\":\"ping\"}" << 1 << 0 << 0;
        QTest::newRow("no type") << "{\"a\":1}" << 1 << 0 << 0;
        QTest::newRow("numeric type") << "{\"type\":5}" << 1 << 0 << 0;
        QTest::newRow("array") << "[1,2]" << 0 << 0 << 0;
        QTest::newRow("not json") << "{\"type\":" << 0 << 1 << 0;
        QTest::newRow("request") << "{\"type\":\"request\",\"requestId\":\"r\",\"action\":"
                                    "\"sync.vaults\"}"
                                 << 0 << 0 << 1;
        QTest::newRow("unreadable request")
            << "{\"type\":\"request\",\"requestId\":\"r\",\"action\":\"nope\"}" << 0 << 1 << 0;
        // Without a requestId the response is a failure; one with an unknown id is well formed and
        // is dropped silently, as tested above.
        QTest::newRow("unreadable response")
            << "{\"type\":\"response\",\"ok\":true}" << 0 << 1 << 0;
    }
    void framesGoToTheirChannel() {
        QFETCH(QString, frame);
        QFETCH(int, messages);
        QFETCH(int, failures);
        QFETCH(int, requests);
        // The spies start before the handshake, so the counts also show that a valid handshake
        // raises none of these signals.
        QSignalSpy messageSpy(m_connection.get(), &CorvaneConnection::messageReceived);
        QSignalSpy failureSpy(m_connection.get(), &CorvaneConnection::messageFailed);
        QSignalSpy requestSpy(m_connection.get(), &CorvaneConnection::requestReceived);
        QSignalSpy binarySpy(m_connection.get(), &CorvaneConnection::binaryReceived);
        deliver(validHandshake);
        deliver(frame);
        QCOMPARE(messageSpy.count(), messages);
        QCOMPARE(failureSpy.count(), failures);
        QCOMPARE(requestSpy.count(), requests);
        QCOMPARE(binarySpy.count(), 0);
        QVERIFY(m_transport->sent.isEmpty()); // nothing is ever answered here
        // Even unreadable frames leave the connection open, unlike a bad handshake.
        QVERIFY(!m_connection->isClosed());
    }

    void binaryFramesGoOnlyToTheBinaryChannel() {
        QSignalSpy messageSpy(m_connection.get(), &CorvaneConnection::messageReceived);
        QSignalSpy binarySpy(m_connection.get(), &CorvaneConnection::binaryReceived);
        emit m_transport->binaryReceived(QByteArray("\x01\x02", 2));
        QCOMPARE(binarySpy.count(), 1);
        QCOMPARE(binarySpy.at(0).at(0).toByteArray(), QByteArray("\x01\x02", 2));
        QCOMPARE(messageSpy.count(), 0);
    }

    void timedWaitLeavesTheRequestPending() {
        auto pending = m_connection->request(CorvaneRequestAction::syncVaults, Json::object());
        auto timed = [](Completion<CorvaneResponse> completion) -> QCoro::Task<> {
            // Only this wait gives up after 10 ms; the request stays registered, so the later
            // response still completes it.
            auto waiting = completion.take(std::chrono::milliseconds(10));
            co_await waiting;
        };
        QVERIFY_THROWS_EXCEPTION(TimeoutError, runTask(timed(pending)));
        deliver(response(sentId(0)));
        QVERIFY(pending.isDone());
    }
};

// The waits need an event loop but no window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestConnection)
#include "test_connection.moc"
