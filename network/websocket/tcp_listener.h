#pragma once

#include "network/websocket/native_listener.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

class QSocketNotifier;
class QTcpSocket;

namespace corvane {

// Accepts TCP connections as QTcpServer does, except at the file descriptor limit: Qt's
// listener then tries again at once, over and over, and takes a whole core; this one pauses
// accepting for a moment (the waiting peers stay in the system's backlog).
class TcpListener : public QObject {
    Q_OBJECT

public:
    explicit TcpListener(std::chrono::milliseconds pauseWhenOutOfDescriptors,
                         QObject* parent = nullptr);
    ~TcpListener() override;

    // False with `errorString` set when the address cannot be bound.
    bool listen(const QHostAddress& address, quint16 port);
    QString errorString() const { return m_error; }
    quint16 serverPort() const { return m_port; }
    void close();

signals:
    // A new connection, a child of this listener.
    void newConnection(QTcpSocket* socket);

private:
    void _acceptWaiting();

    std::chrono::milliseconds m_pause;
    nativesocket::Descriptor m_descriptor = nativesocket::invalidDescriptor;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_resume;
    QString m_error;
    quint16 m_port = 0;
};

} // namespace corvane
