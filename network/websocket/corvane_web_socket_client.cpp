/*
 * Brings up one connection at a time and hands it out once the handshakes are done. An attempt
 * lives in m_opening and m_opened while its socket opens, then moves to m_connection for the
 * handshake and everything after, and abort() reaches it in either stage. The trusted variant runs
 * the plain connect, asks for admission and, for some peers, connects a second time. Client and
 * connection can both be deleted while a coroutine waits, so guarded pointers are checked again
 * before members are used.
 */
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

QCoro::Task<CorvaneConnection*> CorvaneWebSocketClient::connectTrusted(QString host, quint16 port,
                                                                       Admission admit) {
    const QPointer<CorvaneWebSocketClient> self(this);
    auto connecting = connect(host, port);
    CorvaneConnection* opened = co_await std::move(connecting);
    // Named: a QPointer made from the raw pointer inside an awaited call is destroyed twice.
    QPointer<CorvaneConnection> connection = opened;
    // Copied, because the connection may be gone by the time admission has answered, and the
    // second connection is compared with it.
    const CorvaneHandshake peer = *connection->remoteHandshake();
    const bool proven = connection->isProven();
    // True only when this side sent its private form and the peer still gave no proof.
    const bool answeredInTheClear = !proven && connection->localHandshake()->isPrivate();
    auto admission = admit(peer, proven, host);
    const std::optional<QString> refusal = co_await std::move(admission);
    // The refused connection is not closed here; it stays in m_connection until disconnect().
    if (refusal)
        throw StateError(refusal->toStdString());
    if (!self || !connection)
        throw StateError("Connection closed");
    if (answeredInTheClear) {
        // Must come before the second connect(), which would otherwise hand back the connection
        // that is still open.
        co_await disconnect();
        if (!self)
            throw StateError("Connection closed");
        auto again = connect(host, port, true);
        opened = co_await std::move(again);
        connection = opened;
        const CorvaneHandshake& second = *connection->remoteHandshake();
        // Admission judged the first connection's peer, so its decision holds for the second only
        // if both ids match.
        if (second.deviceId != peer.deviceId || second.ownerId != peer.ownerId)
            throw StateError("The peer named another device on its second connection");
    }
    if (!proven)
        connection->admitUnproven();
    co_return connection.data();
}

QCoro::Task<CorvaneConnection*> CorvaneWebSocketClient::connect(QString host, quint16 port,
                                                                bool inTheClear) {
    // Host and port are not compared with the open connection's, so reaching another peer needs a
    // disconnect() first.
    if (isConnected())
        co_return m_connection.data();
    const QPointer<CorvaneWebSocketClient> self(this);

    // The connection listens from the start: the peer's handshake may arrive together with
    // the upgrade's answer, before this coroutine resumes.
    auto* socket = new QWebSocket();
    // The handlers hold copies that stand for the same outcome, so the wait below ends on success,
    // on a socket error or on an early disconnect.
    Completion<bool> opened;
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
    QPointer<CorvaneConnection> connection =
        new CorvaneConnection(std::make_unique<QtWebSocketTransport>(socket), this);
    // Offered before the socket opens: the peer's handshake may come first.
    if (m_ownerKey && !inTheClear)
        connection->offerChannel(ChannelRole::client, m_ownerKey);
    // Set before the socket opens, so that abort() can end the attempt from its first moment.
    m_opening = connection;
    m_opened = opened;
    // Read once: a limit set while this attempt runs applies to the next one.
    const auto limit = m_silenceLimit;
    // Built part by part: an IPv6 host needs its brackets (and a zone its escape), and a host
    // text from the network can never reach the path.
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(QStringLiteral("/ws"));
    socket->open(url);
    std::exception_ptr openFailure;
    try {
        auto waiting = opened.result(limit);
        co_await waiting;
    } catch (const TimeoutError&) {
        openFailure = std::make_exception_ptr(
            TimeoutError(CorvaneConnection::silenceFailure(limit).toStdString()));
    } catch (...) {
        openFailure = std::current_exception();
    }
    // Cleared only if the members still describe this attempt, since abort() may have emptied them
    // during the wait.
    if (self && m_opening == connection) {
        m_opening = nullptr;
        m_opened.reset();
    }
    if (openFailure) {
        // A connection that failed to open never reached m_connection, so nothing else here would
        // delete it before the client goes.
        if (connection)
            connection->deleteLater();
        std::rethrow_exception(openFailure);
    }
    if (!self || !connection)
        throw StateError("Connection closed");
    m_connection = connection;
    // Kept for later because a coroutine cannot await inside a catch block, and the cleanup below
    // has to await the close.
    std::exception_ptr failure;
    try {
        connection->setSilenceLimit(limit);
        connection->sendHandshake(
            CorvaneHandshake{m_deviceId, m_deviceName, m_ownerId, m_capabilities, std::nullopt});
        auto handshake = connection->handshakeCompleted().result();
        co_await handshake;
        co_return connection.data();
    } catch (...) {
        failure = std::current_exception();
    }
    if (connection) {
        co_await connection->close();
        // Another call may have replaced or cleared m_connection during the close; only this
        // attempt's own entry is removed.
        if (self && m_connection == connection)
            m_connection = nullptr;
        if (connection)
            connection->deleteLater();
    }
    std::rethrow_exception(failure);
}

void CorvaneWebSocketClient::abort(const QString& reason) {
    // Each opening member is emptied as it is taken, so a repeated abort finds nothing there.
    // Failing the completion wakes the wait in connect(); the connections are ended separately.
    if (auto opened = std::exchange(m_opened, std::nullopt))
        opened->fail(std::make_exception_ptr(StateError(reason.toStdString())));
    if (const QPointer opening = std::exchange(m_opening, nullptr))
        opening->abort(reason);
    if (m_connection)
        m_connection->abort(reason);
}

QCoro::Task<> CorvaneWebSocketClient::disconnect() {
    QPointer<CorvaneConnection> connection = m_connection;
    // Cleared before the wait, so isConnected() is false at once and a connect() during the close
    // opens a new socket.
    m_connection = nullptr;
    if (!connection)
        co_return;
    co_await connection->close();
    if (connection)
        connection->deleteLater();
}

} // namespace corvane
