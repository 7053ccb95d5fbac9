#pragma once

#include "network/protocol/corvane_connection.h"

#include <QObject>
#include <QPointer>

namespace corvane {

// Opens one connection to a peer's server, greets it and waits for the peer's handshake.
// It does not compare owners: its caller does, with the returned connection's handshake.
class CorvaneWebSocketClient : public QObject {
    Q_OBJECT

public:
    CorvaneWebSocketClient(QString deviceId, QString deviceName, QString ownerId,
                           QObject* parent = nullptr);
    ~CorvaneWebSocketClient() override;

    // The connection to "ws://host:port/ws" once the peer's handshake has been read; the
    // current one when still connected. The client owns it. No time-out of its own.
    QCoro::Task<CorvaneConnection*> connect(QString host, quint16 port);
    QCoro::Task<> disconnect();
    bool isConnected() const { return m_connection && !m_connection->isClosed(); }
    CorvaneConnection* connection() const { return m_connection; }

private:
    QString m_deviceId;
    QString m_deviceName;
    QString m_ownerId;
    QPointer<CorvaneConnection> m_connection;
};

} // namespace corvane
