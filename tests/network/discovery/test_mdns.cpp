#include "common/errors.h"
#include "network/discovery/mdns/corvane_mdns_advertiser.h"
#include "network/discovery/mdns/corvane_mdns_discovery.h"
#include "network/discovery/mdns/corvane_mdns_service.h"
#include "platform/dns_sd/fake_dns_sd.h"
#include "tests/support/run_task.h"

#include <QSignalSpy>
#include <QtTest>

using namespace corvane;
using namespace std::chrono_literals;
using test::runTask;

namespace {

// The advertised instance name uses the first eight characters: "Corvane-5e1f0000".
const QString self = QStringLiteral("5e1f0000-aaaa-4aaa-8aaa-aaaaaaaaaaaa");
using Txt = QList<std::pair<QString, QString>>;

// Builds a service as a peer would publish it. The TXT list is taken as given, so a test can leave
// out the device id or the name.
DnsSdService remote(const QString& name, const Txt& txt, const QStringList& addresses,
                    int port = 39871) {
    DnsSdService service;
    service.name = name;
    service.type = QStringLiteral("_corvane._tcp");
    service.port = port;
    service.txt = txt;
    service.addresses = addresses;
    return service;
}

// A peer that always resolves: once it is announced, every service added before it has been
// handled.
DnsSdService marker() {
    return remote("Corvane-marker", {{"deviceId", "marker"}, {"deviceName", "Marker"}},
                  {"192.0.2.99"});
}

} // namespace

// Tests that publish or browse create their own FakeDnsSd, so no service carries over from one
// test to another.
class TestMdns : public QObject {
    Q_OBJECT

private slots:
    void advertiserPublishesTheService() {
        auto dnsSd = std::make_shared<FakeDnsSd>();
        CorvaneMdnsAdvertiser advertiser(dnsSd, self, "Büro PC");
        runTask(advertiser.start());
        runTask(advertiser.start()); // a second start does nothing
        // Still one service after two starts; a second publication would show up here.
        QCOMPARE(dnsSd->published().size(), 1);
        const auto service = dnsSd->published().constFirst();
        QCOMPARE(service.name, QStringLiteral("Corvane-5e1f0000"));
        QCOMPARE(service.type, QStringLiteral("_corvane._tcp"));
        QCOMPARE(service.port, 39871);
        // Compares lists, so the order of the entries counts as well as their content.
        QCOMPARE(service.txt,
                 (Txt{{"version", "1"}, {"deviceId", self}, {"deviceName", "Büro PC"}}));
        runTask(advertiser.stop());
        QVERIFY(dnsSd->published().isEmpty());
        QVERIFY(!advertiser.isStarted());
    }

    // Without first-version peers the TXT record gives no name (the instance name names only
    // the id); told to, the published service is withdrawn and comes back with the new record.
    void advertiserGivesOrDropsTheName() {
        auto dnsSd = std::make_shared<FakeDnsSd>();
        CorvaneMdnsAdvertiser advertiser(dnsSd, self, std::nullopt);
        // If this call published anything, the count after start() would be two instead of one.
        runTask(advertiser.setDeviceName(std::nullopt)); // not published: nothing to do
        runTask(advertiser.start());
        const Txt nameless{{"version", "1"}, {"deviceId", self}};
        QCOMPARE(dnsSd->published().size(), 1);
        QCOMPARE(dnsSd->published().constFirst().name, QStringLiteral("Corvane-5e1f0000"));
        QCOMPARE(dnsSd->published().constFirst().txt, nameless);

        runTask(advertiser.setDeviceName(QStringLiteral("Büro PC")));
        QVERIFY(advertiser.isStarted());
        // One service, not two: the old record has to be gone once the new one is out, or browsers
        // would see the device twice.
        QCOMPARE(dnsSd->published().size(), 1);
        QCOMPARE(dnsSd->published().constFirst().txt,
                 (Txt{{"version", "1"}, {"deviceId", self}, {"deviceName", "Büro PC"}}));
        runTask(advertiser.setDeviceName(std::nullopt));
        QCOMPARE(dnsSd->published().size(), 1);
        QCOMPARE(dnsSd->published().constFirst().txt, nameless);

        // Stopped, it only keeps the name for the next start.
        runTask(advertiser.stop());
        runTask(advertiser.setDeviceName(QStringLiteral("PC")));
        QVERIFY(dnsSd->published().isEmpty());
        runTask(advertiser.start());
        // The name set while stopped replaces the one from before, and it is the last entry of the
        // record.
        QCOMPARE(dnsSd->published().constFirst().txt.last(),
                 (std::pair<QString, QString>{"deviceName", "PC"}));
    }

    // The backend's message has to arrive unchanged in the StateError, and the failed start must
    // not leave the advertiser marked as started.
    void advertiserFailureIsRaised() {
        auto dnsSd = std::make_shared<FakeDnsSd>();
        dnsSd->unavailable = QStringLiteral("DNS-SD service unavailable: Daemon not running");
        CorvaneMdnsAdvertiser advertiser(dnsSd, self, "PC");
        CORVANE_VERIFY_THROWS(runTask(advertiser.start()), StateError,
                              "DNS-SD service unavailable: Daemon not running");
        QVERIFY(!advertiser.isStarted());
    }

    // The limit is 511 bytes of UTF-8 for key, "=" and value together. With the key "k" that
    // leaves 509 bytes for the value. Lengths are given in UTF-16 units because that is what
    // QString::size() counts.
    void txtEntriesCleaned_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("cleanKey");
        QTest::addColumn<int>("valueLength"); // in UTF-16 units
        QTest::newRow("plain") << "deviceName"
                               << "Desk"
                               << "deviceName" << 4;
        // Three characters go: "é" is not ASCII, "=" would end the key early, and the tab is a
        // control character.
        QTest::newRow("key loses = and non-ASCII") << "dé=vi\tce"
                                                   << "x"
                                                   << "dvice" << 1;
        // 1 + 1 + 509 = 511 bytes, so nothing is cut.
        QTest::newRow("exactly 511 bytes") << "k" << QString(509, u'a') << "k" << 509;
        // 512 bytes in total, so the last letter is dropped.
        QTest::newRow("one byte over") << "k" << QString(510, u'a') << "k" << 509;
        // "ü" takes two bytes: 254 of them fill 508 bytes, a 255th would make 512.
        QTest::newRow("two-byte letters") << "k" << QString(300, u'ü') << "k" << 254;
        // A character outside the BMP goes whole (4 bytes, 2 UTF-16 units), never half.
        QTest::newRow("emoji not split")
            << "k" << QString(506, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80") << "k" << 506;
    }
    // In the emoji row "k=" and 506 letters take 508 bytes; four more would make 512, so the emoji
    // is dropped whole and 506 units remain, not 507.
    void txtEntriesCleaned() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, cleanKey);
        QFETCH(int, valueLength);
        const auto [k, v] = mdns_service::cleanTxtEntry(key, value);
        QCOMPARE(k, cleanKey);
        QCOMPARE(v.size(), valueLength);
        // The value may lose its end but nothing else: what is left must be an exact prefix of the
        // input.
        QCOMPARE(v, value.left(valueLength));
        QVERIFY((k + "=" + v).toUtf8().size() <= 511);
    }

    void instanceNameLosesControlCharacters() {
        // The id is cut to eight characters first and cleaned afterwards: "ab\ncd\x7fef" becomes
        // "abcdef". Cleaning first would give "abcdefgh". The literal is split after \x7f because
        // the compiler would read the following "ef" as more hex digits.
        QCOMPARE(mdns_service::forDevice("ab\ncd\x7f"
                                         "efghij",
                                         "PC", 39871)
                     .name,
                 QStringLiteral("Corvane-abcdef"));
    }

    // IPv4 wins wherever it stands in the list, then a usable IPv6 address. A link-local address
    // without a scope does not say which interface to use, so it counts as no host.
    void hostSelected_data() {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("host"); // empty: none
        QTest::newRow("IPv6 then IPv4") << QStringList{"fe80::1", "192.168.1.5"} << "192.168.1.5";
        QTest::newRow("only IPv6") << QStringList{"fd00::7"} << "fd00::7";
        QTest::newRow("first IPv4") << QStringList{"10.0.0.1", "10.0.0.2"} << "10.0.0.1";
        // Text that is not an address is passed over rather than ending the search.
        QTest::newRow("not dotted decimal") << QStringList{"host.local", "10.1.2.3"} << "10.1.2.3";
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("link-local without scope") << QStringList{"fe80::1"} << QString();
        QTest::newRow("link-local with scope") << QStringList{"fe80::1%eth0"} << "fe80::1%eth0";
        QTest::newRow("global IPv6 after link-local")
            << QStringList{"fe80::1", "2001:db8::1"} << "2001:db8::1";
    }
    void hostSelected() {
        QFETCH(QStringList, addresses);
        QFETCH(QString, host);
        QCOMPARE(mdns_service::selectHost(addresses).value_or(QString()), host);
    }

    // A service is ignored when it has no device id, an empty one or the browsing device's own, or
    // when no usable host is left. A missing name is no reason to ignore it.
    void resolvedServicesReported_data() {
        QTest::addColumn<DnsSdService>("service");
        QTest::addColumn<QString>("expected"); // "id|name|host|port", empty: ignored
        const Txt peer{{"version", "1"}, {"deviceId", "peer"}, {"deviceName", "Peer"}};
        QTest::newRow("peer") << remote("Corvane-peer0000", peer, {"10.0.0.5"})
                              << "peer|Peer|10.0.0.5|39871";
        // The port comes from the service itself: 4000 here, not the usual 39871.
        QTest::newRow("IPv4 preferred")
            << remote("Corvane-peer0000", peer, {"fe80::5", "10.0.0.5"}, 4000)
            << "peer|Peer|10.0.0.5|4000";
        QTest::newRow("IPv6 only")
            << remote("Corvane-peer0000", peer, {"fd00::5"}) << "peer|Peer|fd00::5|39871";
        // The instance name stands in for the missing device name.
        QTest::newRow("no name: instance name")
            << remote("Corvane-peer0000", {{"deviceId", "peer"}}, {"10.0.0.5"})
            << "peer|Corvane-peer0000|10.0.0.5|39871";
        QTest::newRow("no device id")
            << remote("Corvane-x", {{"deviceName", "X"}}, {"10.0.0.5"}) << QString();
        QTest::newRow("empty device id")
            << remote("Corvane-x", {{"deviceId", ""}}, {"10.0.0.5"}) << QString();
        QTest::newRow("own id") << remote("Corvane-5e1f0000", {{"deviceId", self}}, {"10.0.0.5"})
                                << QString();
        QTest::newRow("no host") << remote("Corvane-peer0000", peer, {}) << QString();
        QTest::newRow("link-local without scope")
            << remote("Corvane-peer0000", peer, {"fe80::5"}) << QString();
    }
    void resolvedServicesReported() {
        QFETCH(DnsSdService, service);
        QFETCH(QString, expected);
        auto dnsSd = std::make_shared<FakeDnsSd>();
        CorvaneMdnsDiscovery discovery(dnsSd, self);
        QStringList reported;
        // Connected before start(), so no early report can be missed.
        connect(&discovery, &CorvaneDiscoveryProvider::deviceFound, this,
                [&](const CorvaneDiscoveredDevice& d) {
                    // A missing id or name is written as "-", which keeps it apart from an empty
                    // one.
                    reported << QStringList{d.deviceId.value_or("-"), d.deviceName.value_or("-"),
                                            d.host, QString::number(d.port)}
                                    .join(u'|');
                });
        runTask(discovery.start());
        dnsSd->addRemoteService(service);
        // Must be added after the service under test: its arrival shows that the other one has
        // already been handled.
        dnsSd->addRemoteService(marker());
        QTRY_VERIFY(reported.contains("marker|Marker|192.0.2.99|39871"));
        reported.removeAll("marker|Marker|192.0.2.99|39871");
        // Compares the whole list, so a service reported twice fails just like one wrongly
        // reported.
        QCOMPARE(reported, expected.isEmpty() ? QStringList{} : QStringList{expected});
        runTask(discovery.stop());
    }

    // The advertiser and the discovery share one FakeDnsSd, so the device's own service really is
    // there to be found.
    void ownAdvertisementNeverReported() {
        auto dnsSd = std::make_shared<FakeDnsSd>();
        CorvaneMdnsAdvertiser advertiser(dnsSd, self, "Me");
        runTask(advertiser.start());
        CorvaneMdnsDiscovery discovery(dnsSd, self);
        QSignalSpy found(&discovery, &CorvaneDiscoveryProvider::deviceFound);
        runTask(discovery.start());
        dnsSd->addRemoteService(marker());
        QTRY_COMPARE(found.size(), 1);
        // The own service was published first, so if it were reported, entry 0 would hold its id
        // and not the marker's.
        QCOMPARE(found.at(0).at(0).value<CorvaneDiscoveredDevice>().deviceId.value_or(QString()),
                 QStringLiteral("marker"));
        runTask(discovery.stop());
    }

    void scanBrowsesOnlyWhileScanning() {
        auto dnsSd = std::make_shared<FakeDnsSd>();
        dnsSd->addRemoteService(marker());
        dnsSd->addRemoteService(remote("Corvane-peer", {{"deviceId", "peer"}}, {"10.0.0.5"}));
        CorvaneMdnsDiscovery discovery(dnsSd, self);
        // The task is kept, not awaited: the scan runs up to its first wait, so the browser can be
        // seen running before the 300 ms are over.
        auto scanning = discovery.scan(300ms);
        QCOMPARE(dnsSd->startedBrowsers(), 1);
        const auto devices = runTask(std::move(scanning));
        QCOMPARE(dnsSd->startedBrowsers(), 0);
        QVERIFY(!discovery.isStarted());
        QCOMPARE(devices.size(), 2);
        // Devices come back in the order in which their services were added.
        QCOMPARE(devices[0].deviceId.value_or(QString()), QStringLiteral("marker"));
        QCOMPARE(devices[1].deviceName.value_or(QString()), QStringLiteral("Corvane-peer"));
    }

    // Some backends resolve one instance once per interface and family, one address each.
    void scanPrefersIpv4AcrossResolveEvents_data() {
        QTest::addColumn<QStringList>("events"); // one address each, in order
        QTest::addColumn<QStringList>("hosts");
        QTest::newRow("IPv4, then link-local")
            << QStringList{"10.0.0.5", "fe80::5"} << QStringList{"10.0.0.5"};
        QTest::newRow("link-local, then IPv4")
            << QStringList{"fe80::5", "10.0.0.5"} << QStringList{"10.0.0.5"};
        // A usable global IPv6 address still gives way to an IPv4 one that arrives later, so the
        // choice cannot be final at the first event.
        QTest::newRow("global IPv6, then IPv4")
            << QStringList{"2001:db8::5", "10.0.0.5"} << QStringList{"10.0.0.5"};
        QTest::newRow("scoped link-local, then IPv4")
            << QStringList{"fe80::5%eth0", "10.0.0.5"} << QStringList{"10.0.0.5"};
        QTest::newRow("only link-local without scope") << QStringList{"fe80::5"} << QStringList{};
        QTest::newRow("only global IPv6")
            << QStringList{"2001:db8::5"} << QStringList{"2001:db8::5"};
        QTest::newRow("only scoped link-local")
            << QStringList{"fe80::5", "fe80::5%eth0"} << QStringList{"fe80::5%eth0"};
        // The preference drops IPv6 in favour of IPv4 but does not merge addresses of the same
        // family: both stay, in order of arrival.
        QTest::newRow("two IPv4 addresses")
            << QStringList{"10.0.0.5", "10.0.1.5"} << QStringList{"10.0.0.5", "10.0.1.5"};
    }
    void scanPrefersIpv4AcrossResolveEvents() {
        QFETCH(QStringList, events);
        QFETCH(QStringList, hosts);
        auto dnsSd = std::make_shared<FakeDnsSd>();
        // The same instance is added once per address, which plays the part of separate resolve
        // events.
        for (const auto& address : events)
            dnsSd->addRemoteService(remote("Corvane-peer", {{"deviceId", "peer"}}, {address}));
        CorvaneMdnsDiscovery discovery(dnsSd, self);
        QStringList found;
        for (const auto& device : runTask(discovery.scan(300ms)))
            found << device.host;
        QCOMPARE(found, hosts);
    }

    // A scan with no DNS-SD service must throw; an empty list would look like a network without
    // peers.
    void scanFailsWhenNoServiceAnswers() {
        auto dnsSd = std::make_shared<FakeDnsSd>();
        dnsSd->unavailable = QStringLiteral("DNS-SD service unavailable: Daemon not running");
        CorvaneMdnsDiscovery discovery(dnsSd, self);
        CORVANE_VERIFY_THROWS(runTask(discovery.scan(10ms)), StateError,
                              "DNS-SD service unavailable: Daemon not running");
        QVERIFY(!discovery.isStarted());
    }

    void disposedDiscoveryAnnouncesNothing() {
        auto dnsSd = std::make_shared<FakeDnsSd>();
        CorvaneMdnsDiscovery discovery(dnsSd, self);
        QSignalSpy found(&discovery, &CorvaneDiscoveryProvider::deviceFound);
        runTask(discovery.dispose());
        dnsSd->addRemoteService(marker());
        // After dispose() a scan gives an empty list and does not throw, although a resolvable
        // peer is present.
        QVERIFY(runTask(discovery.scan(50ms)).isEmpty());
        QCOMPARE(found.size(), 0);
    }
};

// Supplies the event loop that the timed scans and the QTRY checks run on, without a display.
QTEST_GUILESS_MAIN(TestMdns)
#include "test_mdns.moc"
