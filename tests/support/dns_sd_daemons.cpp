/*
 * Starts a private D-Bus system bus and an avahi-daemon connected to it inside one network
 * namespace, and stops both on destruction. The constructor first waits for the bus to be up, then
 * starts avahi with the bus address in its environment and reads its log until it reports that it
 * has started. A failed step is kept as text instead of thrown, so error() has to be read before
 * the daemons are used.
 */
#include "tests/support/dns_sd_daemons.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

namespace corvane::test {

namespace {

void writeFile(const QString& path, const QString& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
}

} // namespace

QString DnsSdDaemons::unavailableReason() {
    for (const char* program : {"avahi-daemon", "dbus-daemon", "mount"}) {
        // The second lookup covers the sbin folders, which the PATH of the test may not list.
        if (QStandardPaths::findExecutable(program).isEmpty() &&
            QStandardPaths::findExecutable(program, {"/usr/sbin", "/sbin"}).isEmpty())
            return QStringLiteral("%1 is not installed").arg(program);
    }
    return {};
}

DnsSdDaemons::DnsSdDaemons(const NetworkNamespaces& namespaces, int index, const QString& folder,
                           Families families)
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
    // With --fork the started process exits while the bus lives on in a child, so
    // waitForFinished() is the wait for the bus, and the printed pid is the only handle to it.
    bus.start(QStringLiteral("ip"),
              namespaces.inside(
                  index, {"dbus-daemon", "--config-file=" + busConfig, "--fork", "--print-pid"}));
    if (!bus.waitForFinished(20'000) || bus.exitCode() != 0) {
        m_error = "dbus-daemon: " + QString::fromUtf8(bus.readAllStandardError());
        return;
    }
    // Output that is not a number gives 0, which the destructor takes as "no bus to stop".
    m_busPid = bus.readAllStandardOutput().trimmed().toInt();

    const QString avahiConfig = folder + QStringLiteral("/avahi%1.conf").arg(index);
    const auto yesOrNo = [](bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); };
    writeFile(avahiConfig,
              QStringLiteral("[server]\nhost-name=corvane-test-%1\n"
                             "use-ipv4=%2\nuse-ipv6=%3\nallow-interfaces=eth0\n"
                             "enable-dbus=yes\n[wide-area]\nenable-wide-area=no\n"
                             "[publish]\npublish-workstation=no\n"
                             "publish-hinfo=no\n")
                  .arg(index)
                  .arg(yesOrNo(families != Families::ipv6), yesOrNo(families != Families::ipv4)));
    // Its pid file and socket go to a private /run/avahi-daemon: several daemons can run,
    // and none of the machine's is touched.
    m_avahi.setProcessChannelMode(QProcess::MergedChannels);
    // Each step replaces the process before it through exec, so processId() is avahi's own pid and
    // signals reach it directly. The bus address and the configuration path arrive as $0 and $1,
    // so they need no quoting in the script.
    m_avahi.start(
        QStringLiteral("ip"),
        namespaces.inside(index, {"sh", "-c",
                                  "mkdir -p /run/avahi-daemon && mount -t tmpfs tmpfs "
                                  "/run/avahi-daemon && exec env DBUS_SYSTEM_BUS_ADDRESS=\"$0\" "
                                  "avahi-daemon --no-drop-root --no-chroot --no-rlimits -f \"$1\"",
                                  busAddress(), avahiConfig}));
    QByteArray log;
    const bool ready = QTest::qWaitFor(
        [&] {
            // The log is collected over the rounds because the awaited line can arrive in pieces.
            // An early exit also ends the wait, so a failing daemon is reported without using up
            // the 20 seconds.
            log += m_avahi.readAll();
            return log.contains("Server startup complete") ||
                   m_avahi.state() == QProcess::NotRunning;
        },
        20'000);
    if (!ready || m_avahi.state() != QProcess::Running)
        m_error = "avahi-daemon: " + QString::fromUtf8(log);
}

DnsSdDaemons::~DnsSdDaemons() {
    // Avahi is a client of the bus, so it goes first.
    if (m_avahi.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(m_avahi.processId()), SIGTERM);
        if (!m_avahi.waitForFinished(10'000))
            m_avahi.kill();
        m_avahi.waitForFinished();
    }
    // The forked bus is no child of a QProcess here, so it is signalled by pid and not waited for.
    if (m_busPid > 0)
        ::kill(m_busPid, SIGTERM);
}

} // namespace corvane::test
