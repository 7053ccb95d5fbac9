#include "network/sync/corvane_sync.h"
#include "network/websocket/corvane_web_socket_client.h"
#include "tests/network/sync_node.h"
#include "tests/support/console_capture.h"

#include <QtTest>

using namespace corvane;
using namespace corvane::test;

namespace {

const QString owner = "owner-1";

// One sync run of `from` against `to`'s server, as the runtime makes it: connect, owner
// check, CorvaneSync, disconnect.
QCoro::Task<CorvaneSync::Stored> runSync(SyncNode& from, SyncNode& to) {
    CorvaneWebSocketClient client(from.deviceId, "Name of " + from.deviceId, from.ownerId);
    CorvaneConnection* connection = co_await client.connect("127.0.0.1", to.server.serverPort());
    if (connection->remoteHandshake()->ownerId != from.ownerId)
        throw StateError("The remote device belongs to a different Corvane identity.");
    CorvaneSync sync(from.source, from.ownerId);
    std::exception_ptr failure;
    try {
        co_await sync.sync(connection);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await client.disconnect();
    if (failure)
        std::rethrow_exception(failure);
    co_return sync.stored();
}

QString stored(const CorvaneSync::Stored& counts) {
    return QStringLiteral("%1/%2/%3")
        .arg(counts.vaults)
        .arg(counts.revisions)
        .arg(counts.attachments);
}

QString failureOfTask(QCoro::Task<CorvaneSync::Stored> task) {
    try {
        runTask(std::move(task));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace

class TestSync : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncNode> m_a;
    std::unique_ptr<SyncNode> m_b;

private slots:
    void init() {
        m_a = std::make_unique<SyncNode>("device-a", owner);
        m_b = std::make_unique<SyncNode>("device-b", owner);
        runTask(m_a->server.start());
        runTask(m_b->server.start());
    }
    void cleanup() {
        runTask(m_a->server.stop());
        runTask(m_b->server.stop());
        m_a.reset();
        m_b.reset();
    }

    void runsInBothDirectionsMakeTheUnion() {
        SyncNode& a = *m_a;
        SyncNode& b = *m_b;
        a.addVault("shared", "Shared (A)");
        b.addVault("shared", "Shared (B)");
        a.addVault("only-a", "Only A");
        b.addVault("only-b", "Only B");
        const Card aShared = a.addRevision("shared", "card-1", 1);
        a.addRevision("shared", "card-1", 2);
        // Both devices wrote revision 2 of card-1: both are kept.
        const Card bShared = b.addRevision("shared", "card-1", 2);
        a.addRevision("only-a", "card-2", 1);
        b.addRevision("only-b", "card-3", 1);
        a.addAttachment("shared", "att-a", QByteArray(100, 'a'));
        b.addAttachment("only-b", "att-b", QByteArray(100, 'b'));
        // A vault entry of another owner is neither sent on nor taken.
        runTask(b.vaults.save(CorvaneVaultInfo{"foreign", "owner-2", "Foreign"}));

        // B pulls from A: vaults and revisions both ways, attachments to B only.
        QCOMPARE(stored(runTask(runSync(b, a))), QString("1/3/1"));
        QCOMPARE(a.vaultIds(), QStringList({"shared", "only-a", "only-b"}));
        QCOMPARE(b.vaultIds(), QStringList({"shared", "only-b", "foreign", "only-a"}));
        // The requester's name wins on the server; the server's answer then wins at the requester.
        QCOMPARE(runTask(a.vaults.loadAll()).at(0).name, QString("Shared (B)"));
        QCOMPARE(runTask(b.vaults.loadAll()).at(0).name, QString("Shared (B)"));
        for (const auto& vault : {"shared", "only-a", "only-b"})
            QCOMPARE(a.revisions(vault), b.revisions(vault));
        QCOMPARE(a.revisions("shared").size(), 3);
        QVERIFY(a.revisions("shared").contains(bShared)); // sealed bytes stored unchanged
        QVERIFY(b.revisions("shared").contains(aShared));
        QCOMPARE(b.attachmentIds("shared"), QStringList({"att-a"}));
        QCOMPARE(runTask(b.storage.read("att-a")), QByteArray(100, 'a'));
        QCOMPARE(a.attachmentIds("only-b"), QStringList());

        // A pulls from B: now A has B's attachment too, and nothing else is new.
        QCOMPARE(stored(runTask(runSync(a, b))), QString("0/0/1"));
        QCOMPARE(a.attachmentIds("only-b"), QStringList({"att-b"}));
        QCOMPARE(runTask(a.storage.read("att-b")), QByteArray(100, 'b'));
        QCOMPARE(runTask(a.attachments.getAttachment("att-b"))->size, 60);

        // Nothing changed: a second run each way stores nothing.
        QCOMPARE(stored(runTask(runSync(b, a))), QString("0/0/0"));
        QCOMPARE(stored(runTask(runSync(a, b))), QString("0/0/0"));
        QCOMPARE(a.revisions("shared").size(), 3);
        QCOMPARE(b.revisions("shared").size(), 3);
    }

    void aPeerOfAnotherOwnerGetsNothing() {
        m_a->addVault("v", "Vault");
        m_a->addRevision("v", "card", 1);
        SyncNode intruder("device-x", "owner-2");
        intruder.addVault("x", "Theirs");
        CorvaneWebSocketClient client(intruder.deviceId, "X", intruder.ownerId);
        CorvaneConnection* connection =
            runTask(client.connect("127.0.0.1", m_a->server.serverPort()));
        CorvaneSync sync(intruder.source, intruder.ownerId);
        CORVANE_VERIFY_THROWS(runTask(sync.sync(connection)), StateError,
                              "The remote device belongs to a different Corvane identity.");
        QCOMPARE(m_a->vaultIds(), QStringList({"v"}));
        QCOMPARE(intruder.vaultIds(), QStringList({"x"}));
        runTask(client.disconnect());
        // The requester's own check refuses the server of another owner as well.
        QCOMPARE(failureOfTask(runSync(intruder, *m_a)),
                 QString("The remote device belongs to a different Corvane identity."));
    }

    void aPeerThatLeavesMidRunKeepsWhatWasStored() {
        m_a->addVault("v", "Vault");
        m_a->addRevision("v", "card", 1);
        m_a->addAttachment("v", "att", "sealed");
        // A server that serves vaults and cards, then drops the connection.
        CorvaneWebSocketServer leaving(
            "device-l", "Leaving", owner,
            [this](QPointer<CorvaneConnection> connection,
                   CorvaneRequest request) -> QCoro::Task<> {
                if (request.action == CorvaneRequestAction::syncAttachments) {
                    co_await connection->close();
                    co_return;
                }
                co_await m_a->handler.handle(connection, std::move(request));
            },
            QHostAddress(QHostAddress::LocalHost), 0);
        runTask(leaving.start());
        CorvaneWebSocketClient client(m_b->deviceId, "B", owner);
        CorvaneConnection* connection = runTask(client.connect("127.0.0.1", leaving.serverPort()));
        CorvaneSync sync(m_b->source, owner);
        CORVANE_VERIFY_THROWS(runTask(sync.sync(connection)), StateError, "Connection closed");
        QCOMPARE(m_b->vaultIds(), QStringList({"v"}));
        QCOMPARE(m_b->revisions("v"), m_a->revisions("v"));
        QCOMPARE(m_b->attachmentIds("v"), QStringList());
        runTask(client.disconnect());
        runTask(leaving.stop());
    }

    void aPeerThatNeverAnswersTimesOut() {
        CorvaneCompletion<bool> never;
        CorvaneWebSocketServer silent(
            "device-s", "Silent", owner,
            [never](QPointer<CorvaneConnection>, CorvaneRequest) -> QCoro::Task<> {
                auto waiting = never.result();
                co_await waiting;
            },
            QHostAddress(QHostAddress::LocalHost), 0);
        runTask(silent.start());
        CorvaneWebSocketClient client(m_b->deviceId, "B", owner);
        CorvaneConnection* connection = runTask(client.connect("127.0.0.1", silent.serverPort()));
        CorvaneSync sync(m_b->source, owner);
        QVERIFY_THROWS_EXCEPTION(TimeoutError, runTask(sync.sync(connection)));
        runTask(client.disconnect());
        runTask(silent.stop());
        never.complete(true);
    }

    void aRevisionNumberWithoutRoomForANextIsRefused() {
        m_b->addVault("v", "Vault");
        // A peer answering sync.cards with one revision at the top of the range beside a real one.
        const auto revision = [](const char* card, const char* number) {
            return QStringLiteral("{\"cardId\":\"%1\",\"vaultId\":\"v\",\"revision\":%2,"
                                  "\"createdAt\":\"2026-01-02T03:04:05.000Z\",\"deviceId\":"
                                  "\"device-o\",\"deviceName\":\"Odd\",\"encryptedData\":[1,2]}")
                .arg(QLatin1String(card), QLatin1String(number));
        };
        const QString cards = "{\"cards\":[" + revision("junk", "9223372036854775807") + "," +
                              revision("real", "9223372036854775806") + "]}";
        CorvaneWebSocketServer odd(
            "device-o", "Odd", owner,
            [&](QPointer<CorvaneConnection> connection, CorvaneRequest request) -> QCoro::Task<> {
                if (request.action != CorvaneRequestAction::syncCards) {
                    co_await m_a->handler.handle(connection, std::move(request));
                    co_return;
                }
                CorvaneResponse response;
                response.requestId = request.requestId;
                response.ok = true;
                response.payload = nlohmann::ordered_json::parse(cards.toStdString());
                connection->sendResponse(response);
            },
            QHostAddress(QHostAddress::LocalHost), 0);
        runTask(odd.start());
        CorvaneWebSocketClient client(m_b->deviceId, "B", owner);
        CorvaneConnection* connection = runTask(client.connect("127.0.0.1", odd.serverPort()));
        CorvaneSync sync(m_b->source, owner);
        ConsoleCapture console;
        runTask(sync.sync(connection));
        QVERIFY(console.lines().contains(
            "Corvane sync skipped revision junk/9223372036854775807 of vault v: its number leaves "
            "no room for a next revision"));
        const auto stored = m_b->revisions("v");
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.at(0).cardId, QString("real"));
        // The real one, one below the top, still leaves its card one more save.
        QCOMPARE(runTask(m_b->cards.getNextRevision("real")), CardStore::highestRevision);
        runTask(client.disconnect());
        runTask(odd.stop());
    }

    void aPeerAnswerThatDoesNotReadFailsTheRun_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("error");
        QTest::newRow("cards not a list") << "{\"cards\":{}}"
                                          << "Invalid cards payload";
        QTest::newRow("bad revision")
            << "{\"cards\":[{\"cardId\":\"c\",\"vaultId\":\"v\",\"revision\":0}]}"
            << "Invalid revision";
        QTest::newRow("error response") << QString() << "Card sync failed";
    }
    void aPeerAnswerThatDoesNotReadFailsTheRun() {
        QFETCH(QString, payload);
        QFETCH(QString, error);
        m_b->addVault("v", "Vault");
        CorvaneWebSocketServer odd(
            "device-o", "Odd", owner,
            [&](QPointer<CorvaneConnection> connection, CorvaneRequest request) -> QCoro::Task<> {
                if (request.action != CorvaneRequestAction::syncCards) {
                    co_await m_a->handler.handle(connection, std::move(request));
                    co_return;
                }
                CorvaneResponse response;
                response.requestId = request.requestId;
                response.ok = !payload.isNull();
                if (response.ok)
                    response.payload = nlohmann::ordered_json::parse(payload.toStdString());
                connection->sendResponse(response);
            },
            QHostAddress(QHostAddress::LocalHost), 0);
        runTask(odd.start());
        CorvaneWebSocketClient client(m_b->deviceId, "B", owner);
        CorvaneConnection* connection = runTask(client.connect("127.0.0.1", odd.serverPort()));
        CorvaneSync sync(m_b->source, owner);
        QCOMPARE(QString::fromUtf8([&] {
                     try {
                         runTask(sync.sync(connection));
                     } catch (const std::exception& e) {
                         return std::string(e.what());
                     }
                     return std::string();
                 }()
                                       .c_str()),
                 error);
        runTask(client.disconnect());
        runTask(odd.stop());
    }
};

QTEST_GUILESS_MAIN(TestSync)
#include "test_sync.moc"
