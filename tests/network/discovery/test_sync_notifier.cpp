#include "common/errors.h"
#include "network/discovery/notifier/corvane_sync_notifier.h"
#include "tests/support/run_task.h"

#include <QNetworkDatagram>
#include <QtTest>
#include <QUdpSocket>

using namespace corvane;
using namespace std::chrono;
using test::runTask;

// Everything here stays on loopback: the multicast group is replaced by a loopback address,
// which is sent to but never joined.
namespace {

const QString owner = QStringLiteral("aa11");
const QHostAddress loopback(QHostAddress::LocalHost);

quint16 freePort() {
    QUdpSocket probe;
    probe.bind(loopback, 0);
    return probe.localPort();
}

CorvaneKnownDevice known(const QString& host) {
    return {"id-" + host, "Name", host, 39871, nowUtc(), nowUtc(), std::nullopt};
}

// A notifier on a loopback port whose clock the test moves, and the syncs it asked for.
struct Receiver {
    steady_clock::time_point now{};
    QStringList syncs;
    quint16 port = freePort();
    CorvaneSyncNotifier notifier{owner,
                                 [this](QString host, int peerPort) -> QCoro::Task<void> {
                                     syncs << host + ":" + QString::number(peerPort);
                                     if (host == "127.0.0.66")
                                         throw StateError("sync failed"); // ignored by the notifier
                                     co_return;
                                 },
                                 SyncNotifierEndpoints{loopback, port, loopback},
                                 [this] { return now; }};

    // Sends `data` from `from`, then a notification from an address never used before, and
    // waits for that one's sync: datagrams are handled in order, so `data` has been handled.
    void deliver(const QByteArray& data, const QString& from) {
        QUdpSocket sender;
        QVERIFY(sender.bind(QHostAddress(from), 0));
        sender.writeDatagram(data, loopback, port);
        const QString markerAddress = QStringLiteral("127.0.1.%1").arg(++markers);
        QUdpSocket marker;
        QVERIFY(marker.bind(QHostAddress(markerAddress), 0));
        marker.writeDatagram(CorvaneSyncNotifier::datagram(owner), loopback, port);
        QTRY_VERIFY(!syncs.isEmpty() && syncs.constLast().startsWith(markerAddress + ":"));
        syncs.removeLast();
    }
    int markers = 0;
};

} // namespace

class TestSyncNotifier : public QObject {
    Q_OBJECT

private slots:
    void datagramIsExact() {
        QCOMPARE(CorvaneSyncNotifier::datagram(owner),
                 QByteArray(R"({"action":"requestSync","ownerId":"aa11"})"));
    }

    void datagramsIgnored_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("other owner") << CorvaneSyncNotifier::datagram("bb22");
        QTest::newRow("other action") << QByteArray(R"({"action":"sync","ownerId":"aa11"})");
        QTest::newRow("owner not text") << QByteArray(R"({"action":"requestSync","ownerId":11})");
        QTest::newRow("no owner") << QByteArray(R"({"action":"requestSync"})");
        QTest::newRow("array") << QByteArray(R"([{"action":"requestSync","ownerId":"aa11"}])");
        QTest::newRow("not JSON") << QByteArray("requestSync aa11");
        QTest::newRow("not UTF-8")
            << QByteArray("{\"action\":\"requestSync\",\"ownerId\":\"aa11\xff\"}");
        QTest::newRow("empty") << QByteArray();
    }
    void datagramsIgnored() {
        QFETCH(QByteArray, data);
        Receiver receiver;
        runTask(receiver.notifier.start());
        receiver.deliver(data, "127.0.0.2");
        QCOMPARE(receiver.syncs, QStringList{});
    }

    void ratePerSenderAddress() {
        Receiver receiver;
        runTask(receiver.notifier.start());
        runTask(receiver.notifier.start()); // a second start does nothing
        const QByteArray note = CorvaneSyncNotifier::datagram(owner);
        // Two together from one address: one sync; from another address at once: its own.
        receiver.deliver(note, "127.0.0.2");
        receiver.deliver(note, "127.0.0.2");
        receiver.deliver(note, "127.0.0.3");
        receiver.now += seconds(1);
        receiver.deliver(note, "127.0.0.2");
        QCOMPARE(receiver.syncs, (QStringList{"127.0.0.2:39871", "127.0.0.3:39871"}));
        // The two held back get one more sync when the interval ends (1 s later), so a change
        // saved after the first sync began is not left for the next scheduled pass.
        QTRY_COMPARE(receiver.syncs.size(), 3);
        QCOMPARE(receiver.syncs.last(), QStringLiteral("127.0.0.2:39871"));
        receiver.now += seconds(2); // 2 seconds after the last accepted one
        receiver.deliver(note, "127.0.0.2");
        QCOMPARE(receiver.syncs.size(), 4);

        // A failing callback changes nothing; stopping keeps the table and drops what was held
        // back.
        receiver.deliver(note, "127.0.0.66");
        receiver.deliver(note, "127.0.0.66");
        runTask(receiver.notifier.stop());
        QVERIFY(!receiver.notifier.isStarted());
        runTask(receiver.notifier.start());
        receiver.deliver(note, "127.0.0.66");
        QTest::qWait(2500);
        // The first, and the one held back after the restart; none for the one before the stop.
        QCOMPARE(receiver.syncs.count("127.0.0.66:39871"), 2);
    }

    void floodFromOneAddressMakesOneSyncAndOneMore() {
        Receiver receiver;
        runTask(receiver.notifier.start());
        QUdpSocket sender;
        QVERIFY(sender.bind(QHostAddress(QStringLiteral("127.0.0.5")), 0));
        for (int i = 0; i < 100; ++i)
            sender.writeDatagram(CorvaneSyncNotifier::datagram(owner), loopback, receiver.port);
        receiver.deliver(QByteArray("not JSON"), "127.0.0.5");
        QCOMPARE(receiver.syncs, QStringList{"127.0.0.5:39871"});
        QTRY_COMPARE(receiver.syncs.size(), 2);
        QTest::qWait(2500);
        QCOMPARE(receiver.syncs, (QStringList{"127.0.0.5:39871", "127.0.0.5:39871"}));
    }

    void requestSyncTellsGroupAndEveryNumericKnownDevice() {
        // Group and each known device listen on the same loopback port, at their own address.
        const quint16 port = freePort();
        QList<std::shared_ptr<QUdpSocket>> listeners;
        for (const char* address : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
            auto socket = std::make_shared<QUdpSocket>();
            QVERIFY(socket->bind(QHostAddress(QString::fromLatin1(address)), port));
            listeners << socket;
        }
        CorvaneSyncNotifier notifier(
            owner, [](QString, int) -> QCoro::Task<void> { co_return; },
            SyncNotifierEndpoints{loopback, port, loopback});
        // A host name stops nothing: the device after it is still told.
        runTask(
            notifier.requestSync({known("127.0.0.2"), known("desk.local"), known("127.0.0.3")}));
        for (const auto& listener : listeners) {
            QTRY_VERIFY(listener->hasPendingDatagrams());
            const auto datagram = listener->receiveDatagram();
            QCOMPARE(datagram.data(), CorvaneSyncNotifier::datagram(owner));
        }
    }

    void failedMulticastStillTellsEveryKnownDevice() {
        // A "group" this IPv4 socket cannot send to, and two devices that can be reached.
        const quint16 port = freePort();
        QList<std::shared_ptr<QUdpSocket>> listeners;
        for (const char* address : {"127.0.0.2", "127.0.0.3"}) {
            auto socket = std::make_shared<QUdpSocket>();
            QVERIFY(socket->bind(QHostAddress(QString::fromLatin1(address)), port));
            listeners << socket;
        }
        CorvaneSyncNotifier notifier(
            owner, [](QString, int) -> QCoro::Task<void> { co_return; },
            SyncNotifierEndpoints{loopback, port, QHostAddress(QHostAddress::LocalHostIPv6)});
        const QString failure = test::failureOf([&] {
            runTask(notifier.requestSync({known("127.0.0.2"), known("127.0.0.3")}));
        });
        QVERIFY2(failure.startsWith(QStringLiteral("Unable to send to ::1:%1: ").arg(port)),
                 qPrintable(failure));
        for (const auto& listener : listeners) {
            QTRY_VERIFY(listener->hasPendingDatagrams());
            QCOMPARE(listener->receiveDatagram().data(), CorvaneSyncNotifier::datagram(owner));
        }
    }

    void bindFailureIsRaised() {
        QUdpSocket holder;
        QVERIFY(holder.bind(loopback, 0, QUdpSocket::DontShareAddress));
        CorvaneSyncNotifier notifier(
            owner, [](QString, int) -> QCoro::Task<void> { co_return; },
            SyncNotifierEndpoints{loopback, holder.localPort(), loopback});
        QVERIFY(test::failureOf([&] {
                    runTask(notifier.start());
                }).startsWith(QStringLiteral("Unable to bind UDP port")));
        QVERIFY(!notifier.isStarted());
    }
};

QTEST_GUILESS_MAIN(TestSyncNotifier)
#include "test_sync_notifier.moc"
