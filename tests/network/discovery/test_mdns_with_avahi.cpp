#include "network/discovery/mdns/corvane_mdns_discovery.h"
#include "platform/dns_sd/avahi_dns_sd.h"
#include "tests/support/dns_sd_daemons.h"
#include "tests/support/network_namespaces.h"
#include "tests/support/run_task.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace corvane;
using namespace std::chrono_literals;
using test::DnsSdDaemons;
using test::NamespaceScope;
using test::NetworkNamespaces;
using test::runTask;

Q_DECLARE_METATYPE(corvane::test::DnsSdDaemons::Families)

// Devices in network namespaces of their own, each with its own system bus and avahi-daemon:
// peers advertise through `corvane-cli serve`, one device browses in this process. IPv6 is on
// in the namespaces; the browsing daemon uses both families, each peer's daemon its own.
namespace {

const QString abandonPhrase = QStringLiteral("abandon abandon abandon abandon abandon abandon "
                                             "abandon abandon abandon abandon abandon about");

constexpr int browsingDevice = 0;

} // namespace

class TestMdnsWithAvahi : public QObject {
    Q_OBJECT

    std::unique_ptr<NetworkNamespaces> m_namespaces;
    QTemporaryDir m_folder;
    std::unique_ptr<DnsSdDaemons> m_browserSide;

    // Serves a restored identity in namespace `index` (its daemon using `families`) and
    // gives what one scan of the browsing device finds, and the peer's "id", "name".
    void scanForPeer(int index, DnsSdDaemons::Families families,
                     QList<CorvaneDiscoveredDevice>& devices, QStringList& peer) {
        DnsSdDaemons advertiserSide(*m_namespaces, index, m_folder.path(), families);
        QVERIFY2(advertiserSide.error().isEmpty(), qPrintable(advertiserSide.error()));
        QTemporaryDir home;
        const auto cli = [&](const QStringList& arguments) {
            return m_namespaces->inside(
                index, QStringList{"env", "DBUS_SYSTEM_BUS_ADDRESS=" + advertiserSide.busAddress(),
                                   QStringLiteral(CORVANE_CLI), "--home", home.path()} +
                           arguments);
        };
        QProcess restore;
        restore.start("ip", cli({"identity", "restore"}));
        restore.write(abandonPhrase.toUtf8());
        restore.closeWriteChannel();
        QVERIFY(restore.waitForFinished(30'000) && restore.exitCode() == 0);
        QProcess show;
        show.start("ip", cli({"device", "show"}));
        QVERIFY(show.waitForFinished(30'000));
        peer = QString::fromUtf8(show.readAllStandardOutput()).trimmed().split(u'\t');
        QCOMPARE(peer.size(), 2);

        QProcess server;
        server.start("ip", cli({"serve"}));
        QByteArray log;
        QVERIFY(QTest::qWaitFor(
            [&] {
                log += server.readAllStandardOutput() + server.readAllStandardError();
                return log.contains("Serving as") || server.state() == QProcess::NotRunning;
            },
            30'000));
        QVERIFY2(!log.contains("unavailable"), log.constData());

        {
            NamespaceScope inside(m_namespaces->name(browsingDevice));
            QVERIFY(inside.entered());
            CorvaneMdnsDiscovery discovery(std::make_shared<AvahiDnsSd>(),
                                           QStringLiteral("browsing-device"));
            devices = runTask(discovery.scan(3s));
        }
        ::kill(static_cast<pid_t>(server.processId()), SIGTERM);
        QVERIFY(server.waitForFinished(20'000));
    }

private slots:
    void initTestCase() {
        QString reason = NetworkNamespaces::unavailableReason();
        if (reason.isEmpty())
            reason = DnsSdDaemons::unavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable("needs network namespaces and avahi-daemon: " + reason));
        m_namespaces = std::make_unique<NetworkNamespaces>(4, true);
        QVERIFY2(m_namespaces->error().isEmpty(), qPrintable(m_namespaces->error()));
        m_browserSide = std::make_unique<DnsSdDaemons>(
            *m_namespaces, browsingDevice, m_folder.path(), DnsSdDaemons::Families::ipv4AndIpv6);
        QVERIFY2(m_browserSide->error().isEmpty(), qPrintable(m_browserSide->error()));
        // This process's Avahi client talks to the browsing side's daemon only.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_browserSide->busAddress().toUtf8());
    }

    void cleanupTestCase() {
        m_browserSide.reset();
        m_namespaces.reset();
    }

    void peerIsFoundAtTheAddressItCanBeDialledAt_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<DnsSdDaemons::Families>("families");
        QTest::addColumn<QString>("host");
        QTest::newRow("IPv4") << 1 << DnsSdDaemons::Families::ipv4 << m_namespaces->address(1);
        // Every resolve event gives one address: the IPv4 one wins over the link-local one,
        // whichever comes first.
        QTest::newRow("IPv4 and IPv6")
            << 2 << DnsSdDaemons::Families::ipv4AndIpv6 << m_namespaces->address(2);
        // A link-local address is dialled through the interface it was seen on.
        QTest::newRow("IPv6 only") << 3 << DnsSdDaemons::Families::ipv6
                                   << m_namespaces->ipv6Address(3) + QStringLiteral("%eth0");
    }
    void peerIsFoundAtTheAddressItCanBeDialledAt() {
        QFETCH(int, index);
        QFETCH(DnsSdDaemons::Families, families);
        QFETCH(QString, host);
        QList<CorvaneDiscoveredDevice> devices;
        QStringList peer;
        scanForPeer(index, families, devices, peer);
        if (QTest::currentTestFailed())
            return;

        // A peer of an earlier row may linger in the browsing daemon's cache.
        devices.removeIf(
            [&](const CorvaneDiscoveredDevice& device) { return device.deviceId != peer[0]; });
        QStringList hosts;
        for (const auto& device : devices)
            hosts << device.host;
        QCOMPARE(hosts, QStringList{host});
        const auto& found = devices.constFirst();
        // No first-version device is allowed there: the record names no one, so the instance
        // name stands in.
        QCOMPARE(found.deviceName.value_or(QString()), "Corvane-" + peer[0].left(8));
        QVERIFY(!peer[1].startsWith("Corvane-"));
        QCOMPARE(found.port, 39871);
    }
};

QTEST_GUILESS_MAIN(TestMdnsWithAvahi)
#include "test_mdns_with_avahi.moc"
