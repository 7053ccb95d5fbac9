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

// Two devices in network namespaces of their own, each with its own system bus and
// avahi-daemon: one advertises through `corvane-cli serve`, the other browses in this process.
namespace {

const QString abandonPhrase = QStringLiteral("abandon abandon abandon abandon abandon abandon "
                                             "abandon abandon abandon abandon abandon about");

} // namespace

class TestMdnsWithAvahi : public QObject {
    Q_OBJECT

    std::unique_ptr<NetworkNamespaces> m_namespaces;
    QTemporaryDir m_folder;
    std::unique_ptr<DnsSdDaemons> m_browserSide;
    std::unique_ptr<DnsSdDaemons> m_advertiserSide;

private slots:
    void initTestCase() {
        QString reason = NetworkNamespaces::unavailableReason();
        if (reason.isEmpty())
            reason = DnsSdDaemons::unavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable("needs network namespaces and avahi-daemon: " + reason));
        m_namespaces = std::make_unique<NetworkNamespaces>(2);
        QVERIFY2(m_namespaces->error().isEmpty(), qPrintable(m_namespaces->error()));
        m_browserSide = std::make_unique<DnsSdDaemons>(*m_namespaces, 0, m_folder.path());
        QVERIFY2(m_browserSide->error().isEmpty(), qPrintable(m_browserSide->error()));
        m_advertiserSide = std::make_unique<DnsSdDaemons>(*m_namespaces, 1, m_folder.path());
        QVERIFY2(m_advertiserSide->error().isEmpty(), qPrintable(m_advertiserSide->error()));
        // This process's Avahi client talks to the browsing side's daemon only.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_browserSide->busAddress().toUtf8());
    }

    void cleanupTestCase() {
        m_advertiserSide.reset();
        m_browserSide.reset();
        m_namespaces.reset();
    }

    void advertisedDeviceIsFoundAndResolvedByAnother() {
        QTemporaryDir home;
        const auto cli = [&](const QStringList& arguments) {
            return m_namespaces->inside(
                1, QStringList{"env", "DBUS_SYSTEM_BUS_ADDRESS=" + m_advertiserSide->busAddress(),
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
        const QStringList device =
            QString::fromUtf8(show.readAllStandardOutput()).trimmed().split(u'\t');
        QCOMPARE(device.size(), 2);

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

        std::optional<QList<CorvaneDiscoveredDevice>> devices;
        {
            NamespaceScope inside(m_namespaces->name(0));
            QVERIFY(inside.entered());
            CorvaneMdnsDiscovery discovery(std::make_shared<AvahiDnsSd>(),
                                           QStringLiteral("browsing-device"));
            devices = runTask(discovery.scan(3s));
        }
        ::kill(static_cast<pid_t>(server.processId()), SIGTERM);
        QVERIFY(server.waitForFinished(20'000));

        QCOMPARE(devices->size(), 1);
        const auto& found = devices->constFirst();
        QCOMPARE(found.deviceId.value_or(QString()), device[0]);
        QCOMPARE(found.deviceName.value_or(QString()), device[1]);
        QCOMPARE(found.host, m_namespaces->address(1));
        QCOMPARE(found.port, 39871);
    }
};

QTEST_GUILESS_MAIN(TestMdnsWithAvahi)
#include "test_mdns_with_avahi.moc"
