#include "network/websocket/corvane_web_socket_client.h"

#include "common/errors.h"
#include "network/websocket/qt_web_socket_transport.h"

#include <QUrl>
#include <QWebSocket>

namespace corvane {

CorvaneWebSocketClient::CorvaneWebSocketClient(QString deviceId, QString deviceName,
                                               QString ownerId, QObject* parent)
    : QObject(parent)
    , m_deviceId(std::move(deviceId))
    , m_deviceName(std::move(deviceName))
    , m_ownerId(std::move(ownerId)) {}

CorvaneWebSocketClient::~CorvaneWebSocketClient() = default;

QCoro::Task<CorvaneConnection*> CorvaneWebSocketClient::connect(QString host, quint16 port) {
    if (isConnected())
        co_return m_connection.data();
    const QPointer<CorvaneWebSocketClient> self(this);

    auto* socket = new QWebSocket();
    CorvaneCompletion<bool> opened;
    QObject::connect(socket, &QWebSocket::connected, socket,
                     [opened]() mutable { opened.complete(true); });
    QObject::connect(
        socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
        [opened, socket]() mutable {
            opened.fail(std::make_exception_ptr(StateError(socket->errorString().toStdString())));
        });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [opened]() mutable {
        opened.fail(std::make_exception_ptr(StateError("Connection closed")));
    });
    socket->open(QUrl(QStringLiteral("ws://%1:%2/ws").arg(host).arg(port)));
    try {
        auto waiting = opened.result();
        co_await waiting;
    } catch (...) {
        socket->deleteLater();
        throw;
    }
    if (!self) {
        socket->deleteLater();
        throw StateError("Connection closed");
    }
    QObject::disconnect(socket, nullptr, socket, nullptr);

    QPointer<CorvaneConnection> connection =
        new CorvaneConnection(std::make_unique<QtWebSocketTransport>(socket), this);
    m_connection = connection;
    std::exception_ptr failure;
    try {
        connection->sendJson(CorvaneHandshake{m_deviceId, m_deviceName, m_ownerId}.toJson());
        auto handshake = connection->handshakeCompleted().result();
        co_await handshake;
        co_return connection.data();
    } catch (...) {
        failure = std::current_exception();
    }
    if (connection) {
        co_await connection->close();
        if (self && m_connection == connection)
            m_connection = nullptr;
        if (connection)
            connection->deleteLater();
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> CorvaneWebSocketClient::disconnect() {
    QPointer<CorvaneConnection> connection = m_connection;
    m_connection = nullptr;
    if (!connection)
        co_return;
    co_await connection->close();
    if (connection)
        connection->deleteLater();
}

} // namespace corvane
