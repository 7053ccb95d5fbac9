/*
 * Builds a small isolated network by running the ip tool, and moves a thread into one of its
 * namespaces and back. Each device namespace gets one end of a veth pair, whose other end is a
 * port of the bridge in the hub namespace. The constructor stops at the first command that fails,
 * and m_made tells the destructor what there is to delete. Names carry the pid of the test
 * process, which is how a later run recognises the leftovers of a dead one.
 */
#include "tests/support/network_namespaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace corvane::test {

namespace {

const QString namePrefix = QStringLiteral("cvt");

struct Result {
    bool ok = false;
    QString output;
};

// Error output is merged into the result, so a failed command brings its own explanation. One that
// hangs is killed after 20 seconds and counts as failed.
Result runIp(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ip"), arguments);
    if (!process.waitForFinished(20'000)) {
        process.kill();
        process.waitForFinished();
        return {false, QStringLiteral("ip did not finish")};
    }
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            QString::fromUtf8(process.readAll()).trimmed()};
}

// Namespaces named after a test process that no longer runs.
void removeLeftovers() {
    for (const auto& line : runIp({"netns", "list"}).output.split(u'\n', Qt::SkipEmptyParts)) {
        const QString name = line.section(u' ', 0, 0);
        if (!name.startsWith(namePrefix))
            continue;
        // For "cvt4711-hub" this is "4711". A name without a number there is not ours and stays.
        const QString pid = name.mid(namePrefix.size()).section(u'-', 0, 0);
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (numeric && !QFileInfo::exists(QStringLiteral("/proc/") + pid))
            runIp({"netns", "delete", name});
    }
}

} // namespace

QString NetworkNamespaces::unavailableReason() {
    if (::geteuid() != 0)
        return QStringLiteral("network namespaces need root");
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        return QStringLiteral("the ip tool (iproute2) is not installed");
    // Only a real attempt shows whether the kernel and the container allow namespaces; the result
    // of the add decides, not that of the delete.
    const QString probe = QStringLiteral("%1%2-probe").arg(namePrefix).arg(::getpid());
    const auto added = runIp({"netns", "add", probe});
    runIp({"netns", "delete", probe});
    if (!added.ok)
        return QStringLiteral("cannot make a network namespace: ") + added.output;
    return {};
}

// The names depend on the pid alone, so a second instance alive in the same process would clash
// with the first.
NetworkNamespaces::NetworkNamespaces(int count, bool ipv6)
    : m_prefix(QStringLiteral("%1%2-").arg(namePrefix).arg(::getpid()))
    , m_count(count) {
    removeLeftovers();
    const QString hub = m_prefix + QStringLiteral("hub");
    if (!ip({"netns", "add", hub}))
        return;
    m_made << hub;
    // With snooping off the bridge floods multicast to every port instead of only to those it has
    // learned about.
    if (!ip({"-n", hub, "link", "add", "br0", "type", "bridge", "mcast_snooping", "0"}) ||
        !ip({"-n", hub, "link", "set", "br0", "up"}))
        return;
    for (int i = 0; i < count; ++i) {
        const QString device = name(i);
        const QString port = QStringLiteral("p%1").arg(i);
        if (!ip({"netns", "add", device}))
            return;
        // Recorded before it is configured, so that a half-finished namespace is deleted too.
        m_made << device;
        // The order matters: IPv6 is set up while eth0 is still down, and the default route comes
        // last because the kernel refuses a route through an interface that is down.
        if (!ip({"-n", hub, "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns",
                 device}) ||
            !ip({"-n", hub, "link", "set", port, "master", "br0", "up"}) ||
            !ip({"-n", device, "link", "set", "lo", "up", "multicast", "on"}) ||
            (ipv6 && !enableIpv6(device, ipv6Address(i))) ||
            !ip({"-n", device, "addr", "add", address(i) + "/24", "dev", "eth0"}) ||
            !ip({"-n", device, "link", "set", "eth0", "up", "multicast", "on"}) ||
            !ip({"-n", device, "route", "add", "default", "dev", "eth0"}))
            return;
    }
}

bool NetworkNamespaces::enableIpv6(const QString& device, const QString& linkLocal) {
    // The kernel would add a link-local address of its own when eth0 comes up: none but
    // ours, which is usable at once (no duplicate detection).
    return ip({"netns", "exec", device, "sysctl", "-qw", "net.ipv6.conf.all.disable_ipv6=0",
               "net.ipv6.conf.default.disable_ipv6=0", "net.ipv6.conf.eth0.disable_ipv6=0"}) &&
           ip({"-n", device, "link", "set", "eth0", "addrgenmode", "none"}) &&
           ip({"-n", device, "addr", "add", linkLocal + "/64", "dev", "eth0", "nodad"});
}

NetworkNamespaces::~NetworkNamespaces() {
    // Devices first, then the hub with its bridge.
    for (auto it = m_made.crbegin(); it != m_made.crend(); ++it)
        runIp({"netns", "delete", *it});
}

bool NetworkNamespaces::ip(const QStringList& arguments) {
    const auto result = runIp(arguments);
    // Only the first failure is kept, since later ones may just follow from it.
    if (!result.ok && m_error.isEmpty())
        m_error = QStringLiteral("ip %1: %2").arg(arguments.join(u' '), result.output);
    return result.ok;
}

QString NetworkNamespaces::name(int index) const {
    return m_prefix + QString::number(index);
}

QString NetworkNamespaces::address(int index) const {
    return QStringLiteral("10.231.0.%1").arg(index + 1);
}

QString NetworkNamespaces::ipv6Address(int index) const {
    // The number is hexadecimal: index 9 gives fe80::a.
    return QStringLiteral("fe80::%1").arg(index + 1, 0, 16);
}

QStringList NetworkNamespaces::inside(int index, const QStringList& command) const {
    return QStringList{"netns", "exec", name(index)} + command;
}

NamespaceScope::NamespaceScope(const QString& name) {
    // setns() moves only the calling thread, hence thread-self. This descriptor is the way back,
    // so without it the target is not entered, and the scope must end on the thread that began it.
    m_original = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target =
        ::open(("/run/netns/" + name).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (m_original >= 0 && target >= 0)
        m_entered = ::setns(target, CLONE_NEWNET) == 0;
    // The thread stays in the namespace without this descriptor.
    if (target >= 0)
        ::close(target);
}

NamespaceScope::~NamespaceScope() {
    if (m_entered)
        ::setns(m_original, CLONE_NEWNET);
    if (m_original >= 0)
        ::close(m_original);
}

} // namespace corvane::test
