/*
 * Runs LAN discovery over real sockets between Linux network namespaces, each standing for one
 * device. One test scans by broadcast inside this process, one sends sync requests between
 * notifiers with equal and different owner keys, and one drives corvane-cli as separate processes.
 * init() builds the namespaces before each test and cleanup() drops them, so addresses changed in
 * one test do not reach the next. A NamespaceScope has to be entered before sockets are opened,
 * because a socket stays in the namespace it was created in, even after the scope ends.
 */
#include "corvane_crypto/src/channel/channel_crypto.h"
#include "network/discovery/broadcast/corvane_broadcast_discovery.h"
#include "network/discovery/broadcast/corvane_broadcast_responder.h"
#include "network/discovery/mdns/corvane_mdns_discovery.h"
#include "network/discovery/notifier/corvane_sync_notifier.h"
#include "network/discovery/qr/corvane_qr_payload.h"
#include "network/discovery/service/corvane_discovery_service.h"
#include "platform/dns_sd/fake_dns_sd.h"
#include "platform/secret_store/memory_secret_store.h"
#include "tests/support/network_namespaces.h"
#include "tests/support/run_task.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <QUdpSocket>

#include <csignal>

using namespace corvane;
using test::NamespaceScope;
using test::NetworkNamespaces;
using test::runTask;

// The product's own addresses and ports (255.255.255.255:39872, 239.255.71.1:39873), used
// only inside namespaces made here, joined by a bridge of their own.
namespace {

// Both command-line devices restore this same phrase and must still end up with different device
// ids.
const QString abandonPhrase = QStringLiteral("abandon abandon abandon abandon abandon abandon "
                                             "abandon abandon abandon abandon abandon about");

// The whole seed is one repeated byte, so equal fills give equal keys, while 0x11 and 0x22 stand
// for two different owners.
std::shared_ptr<const OwnerKey> ownerKeyOf(std::uint8_t fill) {
    std::array<std::uint8_t, 32> seed{};
    seed.fill(fill);
    return std::make_shared<const OwnerKey>(OwnerKey::fromSeed(Key(seed)));
}

// The mDNS provider takes part although its DNS-SD is down: a scan has to survive one failing
// provider and still return the broadcast answers. The caller keeps its own pointer to the store
// and reads back what the scan recorded.
std::unique_ptr<CorvaneDiscoveryService>
broadcastOnlyService(const QString& deviceId, std::shared_ptr<CorvaneKnownDeviceStore> store) {
    // DNS-SD unreachable: discovery goes on by broadcast.
    auto dnsSd = std::make_shared<FakeDnsSd>();
    dnsSd->unavailable = QStringLiteral("DNS-SD service unavailable");
    std::vector<std::unique_ptr<CorvaneDiscoveryProvider>> providers;
    providers.push_back(std::make_unique<CorvaneMdnsDiscovery>(dnsSd, deviceId));
    providers.push_back(std::make_unique<CorvaneBroadcastDiscovery>(deviceId));
    return std::make_unique<CorvaneDiscoveryService>(deviceId, std::move(store),
                                                     std::move(providers));
}

// One corvane-cli process inside a namespace, with its own home and no reachable system bus
// (so it can never reach a DNS-SD daemon outside the test).
struct Cli {
    // Held by reference, so a Cli must be gone before cleanup() drops the namespaces; as a local
    // of a test it is.
    const NetworkNamespaces& namespaces;
    int index;
    // What one run saves here, such as the restored identity, the next run of the same Cli finds.
    // The folder is deleted with the struct.
    QTemporaryDir home;

    // Gives the arguments for the ip program rather than a complete command: run() and the serve
    // processes both start "ip" with this list.
    QStringList command(const QStringList& arguments) const {
        return namespaces.inside(
            index, QStringList{"env", "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent",
                               QStringLiteral(CORVANE_CLI), "--home", home.path()} +
                       arguments);
    }
    // Blocks until the command ends and returns its standard output and standard error. A hang of
    // 30 seconds aborts the whole test program, but a nonzero exit code is merely logged, so
    // callers have to check the output they get.
    std::pair<QString, QString> run(const QStringList& arguments,
                                    const QByteArray& input = {}) const {
        QProcess process;
        process.start(QStringLiteral("ip"), command(arguments));
        process.write(input);
        // Ends the child's standard input; a command that reads up to the end of it would
        // otherwise wait until the timeout.
        process.closeWriteChannel();
        if (!process.waitForFinished(30'000))
            qFatal("corvane-cli did not finish");
        if (process.exitCode() != 0)
            qWarning("corvane-cli %s: %s", qPrintable(arguments.join(u' ')),
                     process.readAllStandardError().constData());
        return {QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
    // "device show" prints the id, a tab and the name. With no output the id is empty, which
    // callers must rule out.
    QString deviceId() const { return run({"device", "show"}).first.section(u'\t', 0, 0); }
};

} // namespace

class TestLanInNamespaces : public QObject {
    Q_OBJECT

    std::unique_ptr<NetworkNamespaces> m_namespaces;

private slots:
    // A skip here skips the whole class, so init() never runs on a machine that cannot make
    // namespaces.
    void initTestCase() {
        const QString reason = NetworkNamespaces::unavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable("needs network namespaces: " + reason));
    }

    void init() {
        m_namespaces = std::make_unique<NetworkNamespaces>(3);
        QVERIFY2(m_namespaces->error().isEmpty(), qPrintable(m_namespaces->error()));
    }
    // Qt calls this after a failed test too, once the test's own sockets and processes have been
    // destroyed.
    void cleanup() { m_namespaces.reset(); }

    void broadcastFindsPeersButNeverItselfAndRemembersThemOnce() {
        auto& ns = *m_namespaces;
        std::vector<std::unique_ptr<CorvaneBroadcastResponder>> responders;
        const QStringList ids{"dev-0", "dev-1", "dev-2"};
        for (int i = 0; i < 3; ++i) {
            NamespaceScope inside(ns.name(i));
            // Leaves the test before start() if the switch failed; otherwise the responder would
            // open its socket in the machine's own network.
            QVERIFY(inside.entered());
            responders.push_back(
                std::make_unique<CorvaneBroadcastResponder>(ids[i], "Device " + ids[i]));
            runTask(responders.back()->start());
        }

        // Stays in force to the end of the test, so both scans are sent from device 0.
        NamespaceScope inside(ns.name(0));
        QVERIFY(inside.entered());
        auto store = std::make_shared<CorvaneKnownDeviceStore>(
            "owner", std::make_shared<MemorySecretStore>());
        auto service = broadcastOnlyService(ids[0], store);
        auto devices = runTask(service->scan());
        QStringList found;
        for (const auto& d : devices)
            found << d.deviceId.value_or("-") + "@" + d.host + ":" + QString::number(d.port);
        // Answers arrive in no fixed order.
        found.sort();
        // Three responders run but two entries are expected: dev-0 hears the scan as well and has
        // to be left out by its id.
        QCOMPARE(found, (QStringList{"dev-1@10.231.0.2:39871", "dev-2@10.231.0.3:39871"}));
        const auto first = runTask(store->find("dev-1"));
        QVERIFY(first);

        // dev-1 moves to another address: same record, new host, first sighting kept.
        QVERIFY(ns.ip({"-n", ns.name(1), "addr", "flush", "dev", "eth0"}));
        QVERIFY(ns.ip({"-n", ns.name(1), "addr", "add", "10.231.0.50/24", "dev", "eth0"}));
        // Linux drops an interface's routes along with its last IPv4 address, so the default route
        // has to be set again.
        QVERIFY(ns.ip({"-n", ns.name(1), "route", "replace", "default", "dev", "eth0"}));
        runTask(service->scan());
        const auto known = runTask(store->loadAll());
        // Records are matched by device id. Matching by host would leave a third one, for dev-1 at
        // its new address.
        QCOMPARE(known.size(), 2);
        const auto moved = runTask(store->find("dev-1"));
        QCOMPARE(moved->host, QStringLiteral("10.231.0.50"));
        QCOMPARE(moved->firstSeen, first->firstSeen);
        QVERIFY(moved->lastSeen > first->lastSeen);
        runTask(service->dispose());
    }

    void notificationReachesGroupAndKnownDevicesOncePerSender() {
        auto& ns = *m_namespaces;
        const QString owner = QStringLiteral("owner-x");
        QStringList sameOwnerSyncs;
        QStringList otherOwnerSyncs;
        // Makes a sync callback that appends "host:port" to the given list. The lists are declared
        // before the notifiers, so they outlive the callbacks that point to them.
        auto record = [](QStringList* list) {
            return [list](QString host, int port) -> QCoro::Task<void> {
                *list << host + ":" + QString::number(port);
                co_return;
            };
        };
        const auto ownerKey = ownerKeyOf(0x11);
        const auto otherOwnerKey = ownerKeyOf(0x22);
        CorvaneSyncNotifier sameOwner(owner, ownerKey, record(&sameOwnerSyncs));
        CorvaneSyncNotifier otherOwner(QStringLiteral("owner-y"), otherOwnerKey,
                                       record(&otherOwnerSyncs));
        QUdpSocket capture;
        {
            NamespaceScope inside(ns.name(1));
            QVERIFY(inside.entered());
            runTask(sameOwner.start());
        }
        {
            NamespaceScope inside(ns.name(2));
            QVERIFY(inside.entered());
            runTask(otherOwner.start());
            // The notifier above already uses this port in the same namespace, so the address must
            // be shared. Multicast is delivered to each socket that joined the group, so capturing
            // takes nothing away from the notifier.
            QVERIFY(capture.bind(QHostAddress::AnyIPv4, 39873,
                                 QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
            QVERIFY(capture.joinMulticastGroup(QHostAddress("239.255.71.1")));
        }

        NamespaceScope inside(ns.name(0));
        QVERIFY(inside.entered());
        // Not started here, it just sends. It shares the list with the receiver, so a sync it ran
        // for itself would break the count below.
        CorvaneSyncNotifier sender(owner, ownerKey, record(&sameOwnerSyncs));
        // Multicast, then directly to the device in namespace 1: two datagrams from one address.
        // No first-version peers: the tagged form alone, which names neither owner nor device.
        const CorvaneKnownDevice peer{"dev-1",  "Peer", ns.address(1), 39871, nowUtc(),
                                      nowUtc(), {}};
        runTask(sender.requestSync({peer}, FirstVersionPeers{}));

        QTRY_VERIFY(capture.hasPendingDatagrams());
        const auto multicast = capture.receiveDatagram();
        QVERIFY(multicast.data().startsWith("{\"action\":\"requestSync\",\"nonce\":\""));
        QVERIFY(!multicast.data().contains("owner-x"));
        // Tells the multicast copy from the direct one, which goes to the device in namespace 1.
        QCOMPARE(multicast.destinationAddress(), QHostAddress("239.255.71.1"));
        QCOMPARE(multicast.senderAddress(), QHostAddress(ns.address(0)));
        capture.close(); // unicast to a shared port reaches one socket: the notifier's from now

        // Markers from a second address of namespace 0: handled after everything sent before.
        QVERIFY(ns.ip({"-n", ns.name(0), "addr", "add", "10.231.0.101/24", "dev", "eth0"}));
        QUdpSocket marker;
        QVERIFY(marker.bind(QHostAddress("10.231.0.101"), 0));
        // Each marker is tagged with its receiver's own key, so both notifiers must accept one.
        // Without that, an empty list could also mean a notifier that was not listening.
        marker.writeDatagram(CorvaneSyncNotifier::taggedDatagram(*ownerKey),
                             QHostAddress(ns.address(1)), 39873);
        marker.writeDatagram(CorvaneSyncNotifier::taggedDatagram(*otherOwnerKey),
                             QHostAddress(ns.address(2)), 39873);
        QTRY_COMPARE(sameOwnerSyncs.size(), 2);
        QTRY_COMPARE(otherOwnerSyncs.size(), 1);
        QCOMPARE(sameOwnerSyncs, (QStringList{"10.231.0.1:39871", "10.231.0.101:39871"}));
        // The marker alone: the earlier multicast carried the other owner's tag and started
        // nothing.
        QCOMPARE(otherOwnerSyncs, QStringList{"10.231.0.101:39871"});
    }

    void commandLineServeScanListNotifyAndQr() {
        auto& ns = *m_namespaces;
        Cli first{ns, 0, {}};
        Cli second{ns, 1, {}};
        for (const Cli* cli : {&first, &second})
            cli->run({"identity", "restore"}, abandonPhrase.toUtf8());
        const QString firstId = first.deviceId();
        const QString secondId = second.deviceId();
        // run() merely warns on failure, so two failed commands would otherwise show up as two
        // equal, empty ids.
        QVERIFY(!firstId.isEmpty() && !secondId.isEmpty() && firstId != secondId);

        std::vector<std::unique_ptr<QProcess>> servers;
        // Reading a process drains its output, so each piece is kept here; a line that arrives in
        // two parts is still found.
        QByteArray logs[2];
        const auto logOf = [&](int i) -> const QByteArray& {
            auto& server = servers[static_cast<std::size_t>(i)];
            return logs[i] += server->readAllStandardOutput() + server->readAllStandardError();
        };
        for (const Cli* cli : {&first, &second}) {
            servers.push_back(std::make_unique<QProcess>());
            auto& server = servers.back();
            server->start(QStringLiteral("ip"), cli->command({"serve"}));
            const int i = static_cast<int>(servers.size()) - 1;
            // Also ends when the process has died, so an early exit is reported at once by the
            // next check instead of after 20 seconds.
            QTRY_VERIFY_WITH_TIMEOUT(
                logOf(i).contains("Serving as") || server->state() == QProcess::NotRunning, 20'000);
            QCOMPARE(server->state(), QProcess::Running);
            // No DNS-SD daemon in reach: said once, and the rest runs. The advertiser starts
            // after the trust settings are read, so the line may follow "Serving as".
            QTRY_VERIFY_WITH_TIMEOUT(logOf(i).contains("Corvane DNS-SD advertising unavailable: "
                                                       "DNS-SD service unavailable: "),
                                     20'000);
        }

        // Its own responder runs too, yet a device never lists itself.
        const auto [scanned, scanLog] = first.run({"devices", "scan"});
        // A scan prints one line per device: id, name, host and port, separated by tabs.
        QVERIFY2(scanned.startsWith(secondId + "\t"), qPrintable(scanned + scanLog));
        QVERIFY(scanned.endsWith("\t10.231.0.2\t39871\n"));
        // Verified devices only (the default): the answer names the device by its id alone.
        QCOMPARE(scanned.section(u'\t', 1, 1), "Corvane-" + secondId.left(8));
        QCOMPARE(scanned.count(u'\n'), 1);
        // A new process prints this, so the scan must have saved the device under the home folder.
        const QString listed = first.run({"devices", "list"}).first;
        QCOMPARE(listed.count(u'\n'), 1);
        QVERIFY(listed.startsWith(secondId + "\t"));

        const auto [notifyOut, notifyLog] = first.run({"notify"});
        // The direct copy goes to the device remembered by the scan, so this step depends on the
        // scan before it.
        QVERIFY2(notifyLog.contains("[UDP] Sending to 10.231.0.2:39871\n[UDP] send returned: "),
                 qPrintable(notifyLog));

        const QString deviceName = first.run({"device", "show"}).first.section(u'\t', 1).trimmed();
        // Both values go in through one arg() call, which does not search inserted text for
        // placeholders, so a percent sign in the encoded name stays as it is.
        QCOMPARE(first.run({"qr"}).first,
                 QStringLiteral("corvane://10.231.0.1?port=39871&deviceId=%1&deviceName=%2\n")
                     .arg(firstId, CorvaneQrPayload::_encodeQueryValue(deviceName)));

        for (int i = 0; i < 2; ++i) {
            auto& server = servers[static_cast<std::size_t>(i)];
            // `ip netns exec` hands the process over; the signal reaches corvane-cli itself.
            ::kill(static_cast<pid_t>(server->processId()), SIGTERM);
            QVERIFY(server->waitForFinished(20'000));
            QVERIFY2(server->exitCode() == 0, logOf(i).constData());
            // Shows that the process handled the signal and closed down in order, rather than
            // being ended by it.
            QVERIFY(logOf(i).contains("Stopped"));
        }
    }
};

// A QCoreApplication is enough for sockets, timers and processes, so no display is needed. The moc
// file is included because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestLanInNamespaces)
#include "test_lan_in_namespaces.moc"
