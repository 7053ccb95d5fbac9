#include "network/discovery/mdns/corvane_mdns_discovery.h"
#include "platform/dns_sd/avahi_dns_sd.h"
#include "tests/support/network_namespaces.h"
#include "tests/support/run_task.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace corvane;
using namespace std::chrono_literals;
using test::NamespaceScope;
using test::NetworkNamespaces;
using test::runTask;

// Two devices in network namespaces of their own, each with its own system bus and
// avahi-daemon: one advertises through `corvane-cli serve`, the other browses in this process.
namespace {

const QString abandonPhrase = QStringLiteral("abandon abandon abandon abandon abandon abandon "
                                             "abandon abandon abandon abandon abandon about");

// A system bus and an avahi-daemon for one namespace, stopped on destruction.
class DnsSdDaemons {
public:
    DnsSdDaemons(const NetworkNamespaces& namespaces, int index, const QString& folder)
        : m_busSocket(folder + QStringLiteral("/bus%1").arg(index)) {
        const QString busConfig = folder + QStringLiteral("/bus%1.conf").arg(index);
        writeFile(busConfig,
                  QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                                 "Configuration 1.0//EN\" "
                                 "\"http://www.freedesktop.org/standards/dbus/1.0/"
                                 "busconfig.dtd\">\n<busconfig><type>system</type>"
                                 "<listen>unix:path=%1</listen><pidfile>%2</pidfile>"
                                 "<auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow user=\"*\"/><allow own=\"*\"/>"
                                 "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                                 "</policy></busconfig>\n")
                      .arg(m_busSocket, folder + QStringLiteral("/bus%1.pid").arg(index)));
        QProcess bus;
        bus.start(QStringLiteral("ip"),
                  namespaces.inside(index, {"dbus-daemon", "--config-file=" + busConfig, "--fork",
                                            "--print-pid"}));
        if (!bus.waitForFinished(20'000) || bus.exitCode() != 0) {
            m_error = "dbus-daemon: " + QString::fromUtf8(bus.readAllStandardError());
            return;
        }
        m_busPid = bus.readAllStandardOutput().trimmed().toInt();

        const QString avahiConfig = folder + QStringLiteral("/avahi%1.conf").arg(index);
        writeFile(avahiConfig, QStringLiteral("[server]\nhost-name=corvane-test-%1\n"
                                              "use-ipv4=yes\nuse-ipv6=no\nallow-interfaces=eth0\n"
                                              "enable-dbus=yes\n[wide-area]\nenable-wide-area=no\n"
                                              "[publish]\npublish-workstation=no\n"
                                              "publish-hinfo=no\n")
                                   .arg(index));
        // Its pid file and socket go to a private /run/avahi-daemon: several daemons can run,
        // and none of the machine's is touched.
        m_avahi.setProcessChannelMode(QProcess::MergedChannels);
        m_avahi.start(QStringLiteral("ip"),
                      namespaces.inside(
                          index, {"sh", "-c",
                                  "mkdir -p /run/avahi-daemon && mount -t tmpfs tmpfs "
                                  "/run/avahi-daemon && exec env DBUS_SYSTEM_BUS_ADDRESS=\"$0\" "
                                  "avahi-daemon --no-drop-root --no-chroot --no-rlimits -f \"$1\"",
                                  busAddress(), avahiConfig}));
        QByteArray log;
        const bool ready = QTest::qWaitFor(
            [&] {
                log += m_avahi.readAll();
                return log.contains("Server startup complete") ||
                       m_avahi.state() == QProcess::NotRunning;
            },
            20'000);
        if (!ready || m_avahi.state() != QProcess::Running)
            m_error = "avahi-daemon: " + QString::fromUtf8(log);
    }

    ~DnsSdDaemons() {
        if (m_avahi.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_avahi.processId()), SIGTERM);
            if (!m_avahi.waitForFinished(10'000))
                m_avahi.kill();
            m_avahi.waitForFinished();
        }
        if (m_busPid > 0)
            ::kill(m_busPid, SIGTERM);
    }

    QString error() const { return m_error; }
    QString busAddress() const { return QStringLiteral("unix:path=") + m_busSocket; }

private:
    static void writeFile(const QString& path, const QString& text) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }

    QString m_busSocket;
    pid_t m_busPid = 0;
    QProcess m_avahi;
    QString m_error;
};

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
        for (const char* program : {"avahi-daemon", "dbus-daemon", "mount"}) {
            if (reason.isEmpty() && QStandardPaths::findExecutable(program).isEmpty() &&
                QStandardPaths::findExecutable(program, {"/usr/sbin", "/sbin"}).isEmpty())
                reason = QStringLiteral("%1 is not installed").arg(program);
        }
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
