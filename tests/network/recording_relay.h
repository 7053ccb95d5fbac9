#pragma once

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace corvane::test {

// A relay on loopback between a client and a server port, as a machine in the middle of the
// network would be: it records every byte both ways and may change them in flight.
class RecordingRelay : public QObject {
public:
    // Sees each chunk before it is passed on, with the offset of its first byte in its
    // direction's stream; it may change the bytes.
    using Tamper = std::function<void(QByteArray& chunk, qint64 offset, bool toServer)>;

    explicit RecordingRelay(quint16 serverPort, Tamper tamper = {})
        : m_serverPort(serverPort)
        , m_tamper(std::move(tamper)) {
        m_listener.listen(QHostAddress::LocalHost, 0);
        connect(&m_listener, &QTcpServer::newConnection, this, &RecordingRelay::_accept);
    }

    quint16 port() const { return m_listener.serverPort(); }
    QByteArray toServer;
    QByteArray toClient;

private:
    void _accept() {
        while (QTcpSocket* client = m_listener.nextPendingConnection()) {
            auto* server = new QTcpSocket(client);
            server->connectToHost(QHostAddress::LocalHost, m_serverPort);
            _pipe(client, server, true);
            _pipe(server, client, false);
            connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
            connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        }
    }
    void _pipe(QTcpSocket* from, QTcpSocket* to, bool towardsServer) {
        connect(from, &QTcpSocket::readyRead, to, [this, from, to, towardsServer] {
            QByteArray chunk = from->readAll();
            QByteArray& record = towardsServer ? toServer : toClient;
            if (m_tamper)
                m_tamper(chunk, record.size(), towardsServer);
            record += chunk;
            to->write(chunk);
        });
    }

    quint16 m_serverPort;
    Tamper m_tamper;
    QTcpServer m_listener;
};

} // namespace corvane::test
