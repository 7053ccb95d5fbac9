#pragma once

#include "tests/support/network_namespaces.h"

#include <QProcess>
#include <QString>

#include <sys/types.h>

namespace corvane::test {

// A system bus and an avahi-daemon for one namespace, stopped on destruction. Their
// configuration, sockets and pid files live in `folder`; the daemon's own run folder is a
// private tmpfs, so none of the machine's daemons is touched.
class DnsSdDaemons {
public:
    // Why the daemons cannot run here (a program missing), or an empty text when they can.
    static QString unavailableReason();

    // The address families the daemon uses on the network.
    enum class Families { ipv4, ipv4AndIpv6, ipv6 };

    DnsSdDaemons(const NetworkNamespaces& namespaces, int index, const QString& folder,
                 Families families = Families::ipv4);
    ~DnsSdDaemons();
    DnsSdDaemons(const DnsSdDaemons&) = delete;
    DnsSdDaemons& operator=(const DnsSdDaemons&) = delete;

    // Empty when both run; otherwise what failed.
    QString error() const { return m_error; }
    QString busAddress() const { return QStringLiteral("unix:path=") + m_busSocket; }

private:
    QString m_busSocket;
    pid_t m_busPid = 0;
    QProcess m_avahi;
    QString m_error;
};

} // namespace corvane::test
