#include "common/errors.h"
#include "corvane_crypto/src/bytes/bytes.h"
#include "corvane_crypto/src/channel/channel_crypto.h"
#include "network/discovery/notifier/corvane_sync_notifier.h"
#include "tests/support/run_task.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QtTest>
#include <QUdpSocket>

using namespace corvane;
using namespace std::chrono;
using test::runTask;

// Everything here stays on loopback: the multicast group is replaced by a loopback address,
// which is sent to but never joined.
namespace {

std::shared_ptr<const OwnerKey> ownerKeyOf(std::uint8_t fill) {
    std::array<std::uint8_t, 32> seed{};
    seed.fill(fill);
    return std::make_shared<const OwnerKey>(OwnerKey::fromSeed(Key(seed)));
}

const auto ownerKey = ownerKeyOf(0x11);
const auto otherOwnerKey = ownerKeyOf(0x22);
const QString owner =
    bytesToHex(QByteArrayView(ownerKey->publicKey.data(), qsizetype(ownerKey->publicKey.size())));
const QHostAddress loopback(QHostAddress::LocalHost);
const QByteArray nonce(CorvaneSyncNotifier::nonceSize, '\x5a');

// {"action":"requestSync","nonce":…,"tag":…} with the members given as text.
QByteArray tagged(const QByteArray& nonceHex, const QByteArray& tagHex) {
    return R"({"action":"requestSync","nonce":")" + nonceHex + R"(","tag":")" + tagHex + R"("})";
}
QByteArray tagHex(const OwnerKey& key, PeerTagPurpose purpose, QByteArrayView message) {
    const PeerTag tag = peerTag(key, purpose, message);
    return QByteArray(reinterpret_cast<const char*>(tag.data()), qsizetype(tag.size())).toHex();
}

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
    CorvaneSyncNotifier notifier{owner, ownerKey,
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
        marker.writeDatagram(CorvaneSyncNotifier::taggedDatagram(*ownerKey), loopback, port);
        QTRY_VERIFY(!syncs.isEmpty() && syncs.constLast().startsWith(markerAddress + ":"));
        syncs.removeLast();
    }
    int markers = 0;
};

} // namespace

class TestSyncNotifier : public QObject {
    Q_OBJECT

private slots:
    void datagramsAreExact() {
        QCOMPARE(CorvaneSyncNotifier::clearDatagram("aa11"),
                 QByteArray(R"({"action":"requestSync","ownerId":"aa11"})"));
        QCOMPARE(CorvaneSyncNotifier::taggedDatagram(*ownerKey, nonce),
                 tagged(nonce.toHex(), tagHex(*ownerKey, PeerTagPurpose::notification, nonce)));
        // A fresh nonce each time: two notifications have nothing in common but their form.
        const QByteArray first = CorvaneSyncNotifier::taggedDatagram(*ownerKey);
        const QByteArray second = CorvaneSyncNotifier::taggedDatagram(*ownerKey);
        const auto nonceOf = [](const QByteArray& datagram) {
            return QJsonDocument::fromJson(datagram).object()["nonce"].toString();
        };
        QCOMPARE(nonceOf(first).size(), 64);
        QCOMPARE_NE(nonceOf(first), nonceOf(second));
    }

    void notificationsAccepted_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("tagged") << CorvaneSyncNotifier::taggedDatagram(*ownerKey, nonce);
        QTest::newRow("tagged, more members")
            << QByteArray(R"({"v":2,"action":"requestSync","tag":")" +
                          tagHex(*ownerKey, PeerTagPurpose::notification, nonce) +
                          R"(","nonce":")" + nonce.toHex() + R"("})");
        // First-version devices name the owner.
        QTest::newRow("clear") << CorvaneSyncNotifier::clearDatagram(owner);
        QTest::newRow("wrong tag, right owner")
            << QByteArray(R"({"action":"requestSync","nonce":")" + nonce.toHex() + R"(","tag":")" +
                          QByteArray(64, '0') + R"(","ownerId":")" + owner.toLatin1() + R"("})");
    }
    void notificationsAccepted() {
        QFETCH(QByteArray, data);
        Receiver receiver;
        runTask(receiver.notifier.start());
        receiver.deliver(data, "127.0.0.2");
        QCOMPARE(receiver.syncs, QStringList{"127.0.0.2:39871"});
    }

    void datagramsIgnored_data() {
        QTest::addColumn<QByteArray>("data");
        const QByteArray nonceHex = nonce.toHex();
        const QByteArray goodTag = tagHex(*ownerKey, PeerTagPurpose::notification, nonce);
        QByteArray flipped = goodTag;
        flipped[5] = flipped[5] == '0' ? '1' : '0';
        QTest::newRow("wrong tag") << tagged(nonceHex, flipped);
        QTest::newRow("tag of another owner key")
            << CorvaneSyncNotifier::taggedDatagram(*otherOwnerKey, nonce);
        QTest::newRow("handshake tag")
            << tagged(nonceHex, tagHex(*ownerKey, PeerTagPurpose::clientHandshake, nonce));
        QTest::newRow("tag of another nonce") << tagged(QByteArray(64, 'b'), goodTag);
        QTest::newRow("upper-case tag") << tagged(nonceHex, goodTag.toUpper());
        const QByteArray shortNonce = nonce.left(31);
        QTest::newRow("short nonce") << tagged(
            shortNonce.toHex(), tagHex(*ownerKey, PeerTagPurpose::notification, shortNonce));
        QTest::newRow("no nonce") << QByteArray(R"({"action":"requestSync","tag":")" + goodTag +
                                                R"("})");
        QTest::newRow("other action, tagged") << QByteArray(
            R"({"action":"sync","nonce":")" + nonceHex + R"(","tag":")" + goodTag + R"("})");
        QTest::newRow("other owner") << CorvaneSyncNotifier::clearDatagram("bb22");
        QTest::newRow("other action")
            << QByteArray(R"({"action":"sync","ownerId":")" + owner.toLatin1() + R"("})");
        QTest::newRow("owner not text") << QByteArray(R"({"action":"requestSync","ownerId":11})");
        QTest::newRow("no owner") << QByteArray(R"({"action":"requestSync"})");
        QTest::newRow("array") << "[" + CorvaneSyncNotifier::clearDatagram(owner) + "]";
        QTest::newRow("not JSON") << "requestSync " + owner.toLatin1();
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
        const QByteArray note = CorvaneSyncNotifier::taggedDatagram(*ownerKey);
        // Two together from one address, in either form (a replay too): one sync; from another
        // address at once: its own.
        receiver.deliver(note, "127.0.0.2");
        receiver.deliver(CorvaneSyncNotifier::clearDatagram(owner), "127.0.0.2");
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
            sender.writeDatagram(CorvaneSyncNotifier::taggedDatagram(*ownerKey), loopback,
                                 receiver.port);
        receiver.deliver(QByteArray("not JSON"), "127.0.0.5");
        QCOMPARE(receiver.syncs, QStringList{"127.0.0.5:39871"});
        QTRY_COMPARE(receiver.syncs.size(), 2);
        QTest::qWait(2500);
        QCOMPARE(receiver.syncs, (QStringList{"127.0.0.5:39871", "127.0.0.5:39871"}));
    }

    // The group (127.0.0.1) and each known device listen on one loopback port, at their own
    // address. Every one gets the tagged form; the clear form, which names the owner, only goes
    // where first-version devices are synced with.
    void requestSyncTellsGroupAndEveryNumericKnownDevice_data() {
        QTest::addColumn<bool>("anyone");
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<QStringList>("toldInClear");
        QTest::newRow("no first-version peers") << false << QStringList{} << QStringList{};
        QTest::newRow("any first-version peer")
            << true << QStringList{} << QStringList{"127.0.0.1", "127.0.0.2", "127.0.0.3"};
        QTest::newRow("one allowed")
            << false << QStringList{"id-127.0.0.3", "id-elsewhere"} << QStringList{"127.0.0.3"};
    }
    void requestSyncTellsGroupAndEveryNumericKnownDevice() {
        QFETCH(bool, anyone);
        QFETCH(QStringList, allowed);
        QFETCH(QStringList, toldInClear);
        const quint16 port = freePort();
        QMap<QString, std::shared_ptr<QUdpSocket>> listeners;
        for (const QString address : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
            auto socket = std::make_shared<QUdpSocket>();
            QVERIFY(socket->bind(QHostAddress(address), port));
            listeners.insert(address, socket);
        }
        CorvaneSyncNotifier notifier(
            owner, ownerKey, [](QString, int) -> QCoro::Task<void> { co_return; },
            SyncNotifierEndpoints{loopback, port, loopback});
        // A host name stops nothing: the device after it is still told.
        const FirstVersionPeers firstVersion{anyone, QSet<QString>(allowed.begin(), allowed.end())};
        runTask(notifier.requestSync({known("127.0.0.2"), known("desk.local"), known("127.0.0.3")},
                                     firstVersion));
        for (const auto& [address, listener] : listeners.asKeyValueRange()) {
            const int expected = toldInClear.contains(address) ? 2 : 1;
            QByteArrayList received;
            QTRY_VERIFY(listener->hasPendingDatagrams());
            while (listener->hasPendingDatagrams())
                received << listener->receiveDatagram().data();
            QCOMPARE(received.size(), expected);
            // The tagged form first, as recorded from the wire: nothing but its form and
            // 64 random bytes, which only a holder of the owner key recognises.
            const QJsonObject first = QJsonDocument::fromJson(received.first()).object();
            QCOMPARE(first.keys(), (QStringList{"action", "nonce", "tag"}));
            QVERIFY(!received.first().contains(owner.toLatin1()));
            QVERIFY(!received.first().contains("Name"));
            const QByteArray nonceBytes = QByteArray::fromHex(first["nonce"].toString().toLatin1());
            const QByteArray tagBytes = QByteArray::fromHex(first["tag"].toString().toLatin1());
            PeerTag tag{};
            QCOMPARE(tagBytes.size(), qsizetype(tag.size()));
            std::copy(tagBytes.cbegin(), tagBytes.cend(), tag.begin());
            QVERIFY(isPeerTag(*ownerKey, PeerTagPurpose::notification, nonceBytes, tag));
            if (expected == 2)
                QCOMPARE(received.last(), CorvaneSyncNotifier::clearDatagram(owner));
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
            owner, ownerKey, [](QString, int) -> QCoro::Task<void> { co_return; },
            SyncNotifierEndpoints{loopback, port, QHostAddress(QHostAddress::LocalHostIPv6)});
        const QString failure = test::failureOf([&] {
            runTask(notifier.requestSync({known("127.0.0.2"), known("127.0.0.3")},
                                         FirstVersionPeers{true, {}}));
        });
        QVERIFY2(failure.startsWith(QStringLiteral("Unable to send to ::1:%1: ").arg(port)),
                 qPrintable(failure));
        for (const auto& listener : listeners) {
            QTRY_VERIFY(listener->hasPendingDatagrams());
            QVERIFY(listener->receiveDatagram().data().contains("\"tag\":\""));
            QTRY_VERIFY(listener->hasPendingDatagrams());
            QCOMPARE(listener->receiveDatagram().data(), CorvaneSyncNotifier::clearDatagram(owner));
        }
    }

    void bindFailureIsRaised() {
        QUdpSocket holder;
        QVERIFY(holder.bind(loopback, 0, QUdpSocket::DontShareAddress));
        CorvaneSyncNotifier notifier(
            owner, ownerKey, [](QString, int) -> QCoro::Task<void> { co_return; },
            SyncNotifierEndpoints{loopback, holder.localPort(), loopback});
        QVERIFY(test::failureOf([&] {
                    runTask(notifier.start());
                }).startsWith(QStringLiteral("Unable to bind UDP port")));
        QVERIFY(!notifier.isStarted());
    }
};

QTEST_GUILESS_MAIN(TestSyncNotifier)
#include "test_sync_notifier.moc"
