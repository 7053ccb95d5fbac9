/*
 * Runs the discovery service against scripted providers and an in-memory secret store, and checks
 * three outcomes: the list a scan returns, the deviceFound signals it emits and the known devices
 * it stores. Fixture wires one mDNS and one broadcast provider into a service whose own id is
 * `self`; a test then drives scan or remember through runTask and reads the stored side back with
 * getKnownDevices. The secret store is shared with the test, which can plant unreadable data or
 * look at raw entries. One test swaps the scripted providers for the real ones on loopback.
 */
#include "common/errors.h"
#include "network/discovery/broadcast/corvane_broadcast_discovery.h"
#include "network/discovery/broadcast/corvane_broadcast_responder.h"
#include "network/discovery/mdns/corvane_mdns_discovery.h"
#include "network/discovery/service/corvane_discovery_service.h"
#include "platform/dns_sd/fake_dns_sd.h"
#include "platform/secret_store/memory_secret_store.h"
#include "tests/support/console_capture.h"
#include "tests/support/run_task.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QtTest>
#include <QUdpSocket>

using namespace corvane;
using namespace std::chrono_literals;
using test::runTask;

namespace {

// The service under test is built with this id, so a sighting that carries it stands for the
// device itself and must be neither announced nor stored.
const QString self = QStringLiteral("self-id");

// A provider whose scan gives a fixed list after a short wait, or fails.
class ScriptedProvider final : public CorvaneDiscoveryProvider {
public:
    // Without a failure text the scan returns the list; with one it throws StateError carrying
    // that text, and the list is not used.
    ScriptedProvider(CorvaneDiscoveryMethod method, QList<CorvaneDiscoveredDevice> devices,
                     std::optional<QString> failure = std::nullopt)
        : m_method(method)
        , m_devices(std::move(devices))
        , m_failure(std::move(failure)) {}

    CorvaneDiscoveryMethod method() const override { return m_method; }
    // The requested duration is ignored: the wait is a fixed 5 ms, so tests stay quick whatever
    // scan time the service passes. The counter goes up before the wait, so a scan that later
    // fails is counted too.
    QCoro::Task<QList<CorvaneDiscoveredDevice>> scan(std::chrono::milliseconds) override {
        ++scans;
        // Suspends before any result, which hands control back to the event loop and makes the
        // list or the failure arrive asynchronously, as it would from a network scan.
        co_await QCoro::sleepFor(5ms);
        if (m_failure)
            throw StateError(m_failure->toStdString());
        co_return m_devices;
    }
    QCoro::Task<void> stop() override { co_return; }
    // Leaves a mark that the dispose test reads through the fixture's raw pointers.
    QCoro::Task<void> dispose() override {
        disposed = true;
        co_return;
    }

    int scans = 0;
    bool disposed = false;

private:
    CorvaneDiscoveryMethod m_method;
    QList<CorvaneDiscoveredDevice> m_devices;
    std::optional<QString> m_failure;
};

// The defaults make a sighting that can be stored: a port within 1 to 65535 and the current time,
// evaluated anew at each call. Tests override just the field they are about.
CorvaneDiscoveredDevice sighting(std::optional<QString> id, std::optional<QString> name,
                                 const QString& host, Instant at = nowUtc(), int port = 39871) {
    return {std::move(id), std::move(name), host, port, at};
}

// Holds a complete service with its store and both providers. Member order matters: the store's
// initializer uses secrets, so secrets has to be declared before it.
struct Fixture {
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<CorvaneKnownDeviceStore> store =
        std::make_shared<CorvaneKnownDeviceStore>("owner", secrets);
    // Non-owning views of the two providers, whose ownership moves to the service. They must not
    // be used after the service is destroyed.
    ScriptedProvider* mdns = nullptr;
    ScriptedProvider* broadcast = nullptr;
    std::unique_ptr<CorvaneDiscoveryService> service;

    // Just the broadcast provider can be told to fail, so a test of a failing provider puts the
    // devices it expects to survive in the mDNS list.
    Fixture(QList<CorvaneDiscoveredDevice> mdnsDevices,
            QList<CorvaneDiscoveredDevice> broadcastDevices,
            std::optional<QString> broadcastFailure = std::nullopt) {
        auto first = std::make_unique<ScriptedProvider>(CorvaneDiscoveryMethod::mdns,
                                                        std::move(mdnsDevices));
        auto second = std::make_unique<ScriptedProvider>(
            CorvaneDiscoveryMethod::broadcast, std::move(broadcastDevices), broadcastFailure);
        // Taken before the moves below, because first and second are null once they have been
        // moved into the vector.
        mdns = first.get();
        broadcast = second.get();
        std::vector<std::unique_ptr<CorvaneDiscoveryProvider>> providers;
        providers.push_back(std::move(first));
        providers.push_back(std::move(second));
        service = std::make_unique<CorvaneDiscoveryService>(self, store, std::move(providers));
    }
};

QStringList hosts(const QList<CorvaneDiscoveredDevice>& devices) {
    QStringList result;
    for (const auto& d : devices)
        result << d.deviceId.value_or("-") + "@" + d.host;
    return result;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name, which then runs once per row.
class TestDiscoveryService : public QObject {
    Q_OBJECT

private slots:
    void mergesBothMethodsAndRemembersEachPeerOnce() {
        Fixture f({sighting("peer", "Peer", "10.0.0.5"), sighting("moved", "M", "10.0.0.6")},
                  {sighting("peer", "Peer", "10.0.0.5"), sighting("moved", "M", "10.0.0.7"),
                   sighting(self, "Me", "10.0.0.1"),
                   sighting(std::nullopt, std::nullopt, "10.0.0.8")});
        // Has to be connected before the scan, since a spy records just what is emitted after it
        // exists. The expected 5 signals are two from mDNS and three from broadcast, so the
        // repeated "peer" sighting is announced both times.
        QSignalSpy announced(f.service.get(), &CorvaneDiscoveryService::deviceFound);
        const auto devices = runTask(f.service->scan());
        // Providers report interleaved; each device and address is listed once, in first order.
        QCOMPARE(devices.size(), 5);
        QVERIFY(hosts(devices).contains("peer@10.0.0.5"));
        QVERIFY(hosts(devices).contains("moved@10.0.0.6"));
        QVERIFY(hosts(devices).contains("moved@10.0.0.7"));
        QVERIFY(hosts(devices).contains("-@10.0.0.8"));
        // Announced: every sighting but the own one.
        QCOMPARE(announced.size(), 5);
        // Records are keyed by device id: the two addresses of "moved" fold into one record, and
        // the sighting without an id cannot be remembered, so six sightings leave two records.
        const auto known = runTask(f.service->getKnownDevices());
        QCOMPARE(known.size(), 2);
        QCOMPARE(known[0].deviceId, QStringLiteral("peer"));
        QCOMPARE(known[1].deviceId, QStringLiteral("moved"));
        QCOMPARE(f.mdns->scans, 1);
        QCOMPARE(f.broadcast->scans, 1);
    }

    // The two fixed times lie a month apart, so a firstSeen overwritten by the second sighting
    // would show. Host and lastSeen follow the newer sighting, while firstSeen stays at January.
    void movedPeerKeepsFirstSeen() {
        Fixture f({}, {});
        const auto first = parseIsoInstant("2026-01-01T00:00:00.000Z");
        const auto later = parseIsoInstant("2026-02-01T00:00:00.000Z");
        runTask(f.service->remember(sighting("peer", "Peer", "10.0.0.5", first)));
        runTask(f.service->remember(sighting("peer", std::nullopt, "10.0.0.9", later)));
        const auto known = runTask(f.service->getKnownDevices());
        QCOMPARE(known.size(), 1);
        QCOMPARE(known[0].host, QStringLiteral("10.0.0.9"));
        QCOMPARE(known[0].deviceName, QStringLiteral("Peer")); // kept: the sighting had none
        QCOMPARE(known[0].firstSeen, first);
        QCOMPARE(known[0].lastSeen, later);
    }

    void rememberRules_data() {
        QTest::addColumn<CorvaneDiscoveredDevice>("device");
        QTest::addColumn<QString>("stored"); // "name@host", empty: nothing stored
        QTest::newRow("named") << sighting("peer", "Desk", "10.0.0.5") << "Desk@10.0.0.5";
        QTest::newRow("unnamed") << sighting("peer", std::nullopt, "10.0.0.5")
                                 << "Corvane Device@10.0.0.5";
        QTest::newRow("own id") << sighting(self, "Me", "10.0.0.1") << QString();
        QTest::newRow("no id") << sighting(std::nullopt, "X", "10.0.0.5") << QString();
        // An id that is present but empty, unlike the row above where the optional holds nothing.
        // Both must be refused, since a record without an id could not be found again.
        QTest::newRow("empty id") << sighting(QString(), "X", "10.0.0.5") << QString();
        // Held to the known-device reader's rules before anything is stored.
        QTest::newRow("empty name")
            << sighting("peer", QString(), "10.0.0.5") << "Corvane Device@10.0.0.5";
        // 0 and 65536 are the nearest values on either side of the valid range 1 to 65535, so an
        // off-by-one in either bound fails a row.
        QTest::newRow("port 0") << sighting("peer", "Desk", "10.0.0.5", nowUtc(), 0) << QString();
        QTest::newRow("port 65536")
            << sighting("peer", "Desk", "10.0.0.5", nowUtc(), 65536) << QString();
        QTest::newRow("no host") << sighting("peer", "Desk", QString()) << QString();
    }
    // An empty `stored` expects no record at all; otherwise exactly one, compared as "name@host".
    // Each row gets a new fixture, so nothing carries over between rows.
    void rememberRules() {
        QFETCH(CorvaneDiscoveredDevice, device);
        QFETCH(QString, stored);
        Fixture f({}, {});
        runTask(f.service->remember(device));
        const auto known = runTask(f.service->getKnownDevices());
        QCOMPARE(known.size(), stored.isEmpty() ? 0 : 1);
        if (!stored.isEmpty())
            QCOMPARE(known[0].deviceName + "@" + known[0].host, stored);
        // The own id must not cause a write, not even of an empty list, so the raw store is
        // checked as well as the list read from it.
        if (device.deviceId == self)
            QVERIFY(f.secrets->entries().isEmpty());
    }

    // A device that gives no name is called "Corvane-" + the start of its id. That says
    // nothing its id does not, so the name a proven sync stored stays; the address is updated.
    void fallbackNameNeverReplacesARealName_data() {
        QTest::addColumn<QString>("storedName"); // empty: not known yet
        QTest::addColumn<QString>("seenName");
        QTest::addColumn<QString>("expected");
        // The first eight characters of the id used below, "a1b2c3d4-e5f6", after the "Corvane-"
        // prefix. The two must change together, or the name no longer counts as this device's
        // fallback.
        const QString fallback = QStringLiteral("Corvane-a1b2c3d4");
        QTest::newRow("new device") << QString() << fallback << fallback;
        QTest::newRow("real name stays") << "Anna's laptop" << fallback << "Anna's laptop";
        QTest::newRow("real name changes") << "Anna's laptop"
                                           << "Desk"
                                           << "Desk";
        QTest::newRow("placeholder replaced") << "Corvane Device" << fallback << fallback;
        QTest::newRow("fallback replaced") << fallback << "Anna's laptop"
                                           << "Anna's laptop";
    }
    void fallbackNameNeverReplacesARealName() {
        QFETCH(QString, storedName);
        QFETCH(QString, seenName);
        QFETCH(QString, expected);
        const QString id = QStringLiteral("a1b2c3d4-e5f6");
        Fixture f({}, {sighting(id, seenName, "10.0.0.6")});
        if (!storedName.isEmpty())
            runTask(f.service->remember(sighting(id, storedName, "10.0.0.5")));
        runTask(f.service->scan());
        const auto known = runTask(f.service->getKnownDevices());
        QCOMPARE(known.size(), 1);
        QCOMPARE(known[0].deviceName, expected);
        QCOMPARE(known[0].host, QStringLiteral("10.0.0.6"));
    }

    void unusableSightingsNeverLockTheList() {
        // A neighbour advertising an empty name and port 0 beside a real peer.
        Fixture f({sighting("odd", QString(), "10.0.0.9", nowUtc(), 0),
                   sighting("blank", QString(), "10.0.0.8")},
                  {sighting("peer", "Peer", "10.0.0.5")});
        // Must exist before the scan, because the line about the ignored device is written while
        // the scan runs.
        test::ConsoleCapture console;
        const auto devices = runTask(f.service->scan());
        QCOMPARE(hosts(devices).size(), 2);
        QVERIFY(!hosts(devices).contains("odd@10.0.0.9"));
        QVERIFY(console.lines().contains(
            "Corvane discovery ignored odd at 10.0.0.9:0: the port is outside 1 to 65535"));
        const auto known = runTask(f.service->getKnownDevices());
        QCOMPARE(known.size(), 2);
        // Searched by id, because the order of the records depends on which provider reports
        // first.
        for (const auto& device : known) {
            if (device.deviceId == "blank")
                QCOMPARE(device.deviceName, QStringLiteral("Corvane Device"));
        }
        // A known device seen again with an empty name keeps the name it has.
        runTask(f.service->remember(sighting("peer", QString(), "10.0.0.6")));
        const auto again = runTask(f.service->getKnownDevices());
        QCOMPARE(again.size(), 2);
        QCOMPARE(again.at(again.at(0).deviceId == "peer" ? 0 : 1).deviceName,
                 QStringLiteral("Peer"));
    }

    // The broadcast scan throws StateError, yet the service's own scan must return normally with
    // what mDNS found.
    void failingProviderLeavesTheOthers() {
        Fixture f({sighting("peer", "Peer", "10.0.0.5")}, {},
                  QStringLiteral("Unable to bind a UDP socket"));
        const auto devices = runTask(f.service->scan());
        QCOMPARE(hosts(devices), QStringList{"peer@10.0.0.5"});
    }

    void storeFailureEndsOnlyThatProvidersList() {
        Fixture f({sighting("a", "A", "10.0.0.5"), sighting("b", "B", "10.0.0.6")}, {});
        // Valid JSON but an object where the store expects an array, so reading it throws
        // FormatError. The last part of the key is the owner name given to the fixture's store.
        runTask(f.secrets->write("corvane.known_devices.owner", "{}")); // unreadable list
        const auto devices = runTask(f.service->scan());
        // The first device was listed before its handling failed; the rest of that list is not.
        QCOMPARE(hosts(devices), QStringList{"a@10.0.0.5"});
        // The scan above absorbed this error to keep its result; direct calls to getKnownDevices
        // and remember must pass it on to the caller.
        CORVANE_VERIFY_THROWS(runTask(f.service->getKnownDevices()), FormatError,
                              "Invalid known devices data");
        CORVANE_VERIFY_THROWS(runTask(f.service->remember(sighting("c", "C", "10.0.0.7"))),
                              FormatError, "Invalid known devices data");
    }

    void realProvidersWithoutDnsSdStillScanByBroadcast() {
        // DNS-SD unavailable, and a responder on loopback that only the broadcast reaches: the
        // scan lists it, so the broadcast ran although the other provider failed.
        auto dnsSd = std::make_shared<FakeDnsSd>();
        dnsSd->unavailable = QStringLiteral("DNS-SD service unavailable: Daemon not running");
        // Binding to port 0 lets the system pick a free port. The inner scope closes the probe
        // socket again, so the responder can bind the number it found.
        quint16 port = 0;
        {
            QUdpSocket probe;
            QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
            port = probe.localPort();
        }
        CorvaneBroadcastResponder responder("peer", "Peer", 4000, QHostAddress::LocalHost, port);
        // The responder has to be listening before the scan sends its broadcast, or there would be
        // nobody to answer.
        runTask(responder.start());
        std::vector<std::unique_ptr<CorvaneDiscoveryProvider>> providers;
        providers.push_back(std::make_unique<CorvaneMdnsDiscovery>(dnsSd, self));
        providers.push_back(std::make_unique<CorvaneBroadcastDiscovery>(
            self, QHostAddress::LocalHost, port, QHostAddress::LocalHost));
        auto store = std::make_shared<CorvaneKnownDeviceStore>(
            "owner", std::make_shared<MemorySecretStore>());
        CorvaneDiscoveryService service(self, store, std::move(providers), 300ms);
        QCOMPARE(hosts(runTask(service.scan())), QStringList{"peer@127.0.0.1"});
        runTask(service.dispose());
        runTask(responder.stop());
    }

    void disposeDisposesProvidersAndEndsScans() {
        Fixture f({sighting("peer", "Peer", "10.0.0.5")}, {});
        QSignalSpy announced(f.service.get(), &CorvaneDiscoveryService::deviceFound);
        // After disposal a scan is refused with StateError, while remember still completes without
        // throwing and emits no deviceFound signal.
        runTask(f.service->dispose());
        QVERIFY(f.mdns->disposed && f.broadcast->disposed);
        CORVANE_VERIFY_THROWS(runTask(f.service->scan()), StateError,
                              "The discovery service has been disposed.");
        runTask(f.service->remember(sighting("late", "L", "10.0.0.9")));
        QCOMPARE(announced.size(), 0);
    }
};

// Supplies main with a QCoreApplication and no GUI, whose event loop the timers and sockets need.
// The moc include that follows is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDiscoveryService)
#include "test_discovery_service.moc"
