/*
 * Owns a native listening socket and hands out each accepted connection as a QTcpSocket. A read
 * notifier on the descriptor calls _acceptWaiting, which drains the backlog until nothing waits.
 * When accepting fails, the notifier is switched off and the single-shot m_resume timer switches
 * it on again after m_pause. Both listen and the destructor go through close, so a listener can be
 * bound again.
 */
#include "network/websocket/tcp_listener.h"

#include <QSocketNotifier>
#include <QTcpSocket>
#include <QtEndian>

#include <cstring>

namespace corvane {

TcpListener::TcpListener(std::chrono::milliseconds pauseWhenOutOfDescriptors, QObject* parent)
    : QObject(parent)
    , m_pause(pauseWhenOutOfDescriptors) {
    m_resume.setSingleShot(true);
    connect(&m_resume, &QTimer::timeout, this, [this] {
        if (m_notifier)
            m_notifier->setEnabled(true);
        _acceptWaiting();
    });
}

TcpListener::~TcpListener() {
    close();
}

bool TcpListener::listen(const QHostAddress& address, quint16 port) {
    close();
    nativesocket::Endpoint endpoint;
    endpoint.port = port;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        endpoint.ipv6 = true;
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(endpoint.address.data(), bytes.c, 16);
    } else {
        const quint32 ipv4 = qToBigEndian(address.toIPv4Address());
        std::memcpy(endpoint.address.data(), &ipv4, 4);
    }
    std::string error;
    m_descriptor = nativesocket::listenOn(endpoint, error);
    if (m_descriptor == nativesocket::invalidDescriptor) {
        m_error = QString::fromStdString(error);
        return false;
    }
    // Read back from the socket, so that serverPort tells the real port when 0 was asked for.
    m_port = nativesocket::localPort(m_descriptor);
    m_notifier = std::make_unique<QSocketNotifier>(m_descriptor, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TcpListener::_acceptWaiting);
    return true;
}

void TcpListener::close() {
    m_resume.stop();
    // The notifier goes before its descriptor is closed, or it would watch a number the system may
    // reuse.
    m_notifier.reset();
    if (m_descriptor != nativesocket::invalidDescriptor)
        nativesocket::closeListener(m_descriptor);
    m_descriptor = nativesocket::invalidDescriptor;
    m_port = 0;
}

void TcpListener::_acceptWaiting() {
    // Tested again on each round, because a slot of newConnection may call close.
    while (m_descriptor != nativesocket::invalidDescriptor) {
        nativesocket::Descriptor accepted = nativesocket::invalidDescriptor;
        switch (nativesocket::acceptOne(m_descriptor, accepted)) {
        case nativesocket::AcceptResult::accepted: {
            auto socket = std::make_unique<QTcpSocket>();
            if (!socket->setSocketDescriptor(accepted)) {
                // The QTcpSocket did not take the descriptor, so it must be closed here or it
                // would leak.
                nativesocket::closeSocket(accepted);
                continue;
            }
            socket->setParent(this);
            emit newConnection(socket.release());
            continue;
        }
        case nativesocket::AcceptResult::outOfDescriptors:
        case nativesocket::AcceptResult::failed:
            // Accepting again at once would fail the same way: let descriptors come free.
            if (m_notifier)
                m_notifier->setEnabled(false);
            m_resume.start(m_pause);
            return;
        case nativesocket::AcceptResult::noneWaiting:
            return;
        }
    }
}

} // namespace corvane
