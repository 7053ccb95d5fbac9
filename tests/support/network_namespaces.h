#pragma once

#include <QString>
#include <QStringList>

namespace corvane::test {

// Network namespaces that a test makes for traffic that must never reach a real network
// (broadcast, multicast, mDNS): `count` device namespaces, each with lo up and one interface
// "eth0" at 10.231.0.(i+1)/24 (default route on it), joined by a bridge in a hub namespace.
// With `ipv6`, IPv6 is on in every device namespace and eth0 has one link-local address,
// fe80::(i+1), and no other; without it, IPv6 is as the system leaves it. Nothing is added to
// the machine's own namespace. All are deleted on destruction; namespaces left by a test run
// that died are deleted by the next one.
class NetworkNamespaces {
public:
    // Why namespaces cannot be made here (not root, no `ip`, no kernel support), or an empty
    // text when they can.
    static QString unavailableReason();

    explicit NetworkNamespaces(int count, bool ipv6 = false);
    ~NetworkNamespaces();
    NetworkNamespaces(const NetworkNamespaces&) = delete;
    NetworkNamespaces& operator=(const NetworkNamespaces&) = delete;

    // Empty when every namespace was made; otherwise what failed.
    QString error() const { return m_error; }
    QString name(int index) const;
    QString address(int index) const;
    // fe80::(index+1), without its interface scope; only there when made with `ipv6`.
    QString ipv6Address(int index) const;
    // `ip netns exec NAME` followed by `command`.
    QStringList inside(int index, const QStringList& command) const;
    // Runs `ip` with `arguments`; false (and error() set) when it fails.
    bool ip(const QStringList& arguments);

private:
    bool enableIpv6(const QString& device, const QString& linkLocal);

    QString m_prefix;
    int m_count;
    QStringList m_made;
    QString m_error;
};

// Puts the calling thread into a namespace for its lifetime: sockets made meanwhile live there.
class NamespaceScope {
public:
    explicit NamespaceScope(const QString& name);
    ~NamespaceScope();
    NamespaceScope(const NamespaceScope&) = delete;
    NamespaceScope& operator=(const NamespaceScope&) = delete;
    bool entered() const { return m_entered; }

private:
    int m_original = -1;
    bool m_entered = false;
};

} // namespace corvane::test
