#include "network/websocket/qt_web_socket_transport.h"

#include "common/errors.h"
#include "network/websocket/web_socket_frames.h"

#include <QCoroSignal>

#include <chrono>

namespace corvane {

namespace {

// A peer that never completes the closing handshake must not hold a stop forever.
constexpr std::chrono::seconds closeWait(2);

} // namespace

QtWebSocketTransport::QtWebSocketTransport(QWebSocket* socket, QTcpSocket* serverSocket)
    : m_socket(socket)
    , m_serverSocket(serverSocket) {
    socket->setParent(this);
    connect(socket, &QWebSocket::textMessageReceived, this, &MessageTransport::textReceived);
    connect(socket, &QWebSocket::binaryMessageReceived, this, &MessageTransport::binaryReceived);
    connect(socket, &QWebSocket::disconnected, this, &QtWebSocketTransport::_end);
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError error) {
                // A peer that drops the socket has ended it, not failed it.
                if (error == QAbstractSocket::RemoteHostClosedError || m_ended)
                    return;
                emit failed(m_socket ? m_socket->errorString() : QStringLiteral("Socket error"));
            });
    connect(socket, &QWebSocket::textFrameReceived, this, &MessageTransport::activity);
    connect(socket, &QWebSocket::binaryFrameReceived, this, &MessageTransport::activity);
    connect(socket, &QWebSocket::pong, this, &MessageTransport::activity);
    if (serverSocket) {
        _watchTcpSocket(serverSocket);
    } else {
        // A client's QWebSocket makes its TCP socket, as a child of its own, when it opens.
        connect(socket, &QWebSocket::connected, this, [this] {
            if (m_socket)
                _watchTcpSocket(m_socket->findChild<QAbstractSocket*>());
        });
    }
}

void QtWebSocketTransport::_watchTcpSocket(QAbstractSocket* tcpSocket) {
    if (!tcpSocket)
        return;
    tcpSocket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    connect(tcpSocket, &QIODevice::readyRead, this, &MessageTransport::activity);
    // Bytes taken by the peer's TCP stack: it is reading what this side sends.
    connect(tcpSocket, &QIODevice::bytesWritten, this, &MessageTransport::activity);
}

QString QtWebSocketTransport::peerAddress() const {
    return m_socket ? m_socket->peerAddress().toString() : QString();
}

void QtWebSocketTransport::setIncomingMessageLimit(qint64 bytes) {
    if (!m_socket)
        return;
    // No more than the library can take at all.
    m_socket->setMaxAllowedIncomingMessageSize(
        std::min(quint64(bytes), QWebSocket::maxIncomingMessageSize()));
    m_socket->setMaxAllowedIncomingFrameSize(
        std::min(quint64(bytes), QWebSocket::maxIncomingFrameSize()));
}

qint64 QtWebSocketTransport::pendingOutput() const {
    if (m_serverSocket)
        return m_serverSocket->bytesToWrite();
    return m_socket ? m_socket->bytesToWrite() : 0;
}

void QtWebSocketTransport::abort() {
    if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    _end();
}

void QtWebSocketTransport::_end() {
    if (m_ended)
        return;
    m_ended = true;
    emit ended();
}

void QtWebSocketTransport::sendText(QByteArrayList utf8Pieces) {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        throw StateError("Connection is closed");
    // The library writes whole frames on this thread only, so its own control frames (pong,
    // close) fall between messages.
    if (m_serverSocket && m_serverSocket->state() == QAbstractSocket::ConnectedState) {
        writeServerTextFrames(*m_serverSocket, utf8Pieces);
        return;
    }
    QString text;
    for (auto& piece : utf8Pieces) {
        text += QString::fromUtf8(piece);
        piece = QByteArray();
    }
    m_socket->sendTextMessage(text);
}

void QtWebSocketTransport::sendBinary(QByteArrayList pieces) {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        throw StateError("Connection is closed");
    if (m_serverSocket && m_serverSocket->state() == QAbstractSocket::ConnectedState) {
        writeServerBinaryFrames(*m_serverSocket, pieces);
        return;
    }
    // A sealed message is one piece already: no copy.
    m_socket->sendBinaryMessage(pieces.size() == 1 ? pieces.front() : pieces.join());
}

void QtWebSocketTransport::sendTextPart(QByteArrayList utf8Pieces, bool last) {
    const bool serverSide =
        m_serverSocket && m_serverSocket->state() == QAbstractSocket::ConnectedState;
    if (!serverSide) {
        if (m_partsStarted)
            throw StateError("Connection is closed");
        // The library sends whole messages only: the parts are held until the last.
        MessageTransport::sendTextPart(std::move(utf8Pieces), last);
        return;
    }
    writeServerTextFrames(*m_serverSocket, utf8Pieces, !m_partsStarted, last);
    m_partsStarted = !last;
}

bool QtWebSocketTransport::dropTextParts() {
    if (m_partsStarted)
        return false;
    return MessageTransport::dropTextParts();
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
