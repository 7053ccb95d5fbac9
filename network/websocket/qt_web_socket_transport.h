#pragma once

#include "network/protocol/message_transport.h"

#include <QPointer>
#include <QTcpSocket>
#include <QWebSocket>

namespace corvane {

// MessageTransport over a Qt WebSocket, which it owns.
class QtWebSocketTransport : public MessageTransport {
    Q_OBJECT

public:
    // `serverSocket`, on the server's side, is the TCP socket under `socket`: messages are
    // then written onto it as frames of their own (web_socket_frames.h) instead of through
    // the library, which would hold them as UTF-16, as UTF-8 and as a copy at once.
    QtWebSocketTransport(QWebSocket* socket, QTcpSocket* serverSocket);
    explicit QtWebSocketTransport(QWebSocket* socket)
        : QtWebSocketTransport(socket, nullptr) {}

    void sendText(QByteArrayList utf8Pieces) override;
    void sendBinary(QByteArrayList pieces) override;
    // On the server's side each part goes on the wire at once, as frames of one message.
    void sendTextPart(QByteArrayList utf8Pieces, bool last) override;
    bool dropTextParts() override;
    // Frames are bounded the same way.
    void setIncomingMessageLimit(qint64 bytes) override;
    QString peerAddress() const override;
    // Bytes written but not yet taken by the peer's TCP stack.
    qint64 pendingOutput() const override;
    QCoro::Task<> close() override;
    void abort() override;

private:
    void _end();
    // Reports the TCP socket's traffic as activity and keeps the connection alive at the TCP
    // level, so a peer that vanished is noticed even between messages.
    void _watchTcpSocket(QAbstractSocket* tcpSocket);

    QPointer<QWebSocket> m_socket;
    QPointer<QTcpSocket> m_serverSocket;
    bool m_ended = false;
    // A message in parts has begun on the wire.
    bool m_partsStarted = false;
};

} // namespace corvane
