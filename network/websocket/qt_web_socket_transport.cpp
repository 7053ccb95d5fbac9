#include "network/websocket/qt_web_socket_transport.h"

#include "common/errors.h"

#include <QCoroSignal>

#include <chrono>

namespace corvane {

namespace {

// A peer that never completes the closing handshake must not hold a stop forever.
constexpr std::chrono::seconds closeWait(2);

} // namespace

QtWebSocketTransport::QtWebSocketTransport(QWebSocket* socket, QObject* parent)
    : CorvaneTransport(parent)
    , m_socket(socket) {
    socket->setParent(this);
    connect(socket, &QWebSocket::textMessageReceived, this, &CorvaneTransport::textReceived);
    connect(socket, &QWebSocket::binaryMessageReceived, this, &CorvaneTransport::binaryReceived);
    connect(socket, &QWebSocket::disconnected, this, &QtWebSocketTransport::_end);
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError error) {
                // A peer that drops the socket has ended it, not failed it.
                if (error == QAbstractSocket::RemoteHostClosedError || m_ended)
                    return;
                emit failed(m_socket ? m_socket->errorString() : QStringLiteral("Socket error"));
            });
}

void QtWebSocketTransport::_end() {
    if (m_ended)
        return;
    m_ended = true;
    emit ended();
}

void QtWebSocketTransport::sendText(const QString& text) {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        throw StateError("Connection is closed");
    m_socket->sendTextMessage(text);
}

QCoro::Task<> QtWebSocketTransport::close() {
    const QPointer<QtWebSocketTransport> self(this);
    if (!m_socket || m_socket->state() == QAbstractSocket::UnconnectedState)
        co_return;
    QPointer<QWebSocket> socket = m_socket;
    socket->close();
    if (socket && socket->state() != QAbstractSocket::UnconnectedState)
        co_await qCoro(socket.data(), &QWebSocket::disconnected, closeWait);
    if (self && socket && socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
    if (self)
        _end();
}

} // namespace corvane
