/*
 * Takes each incoming TCP socket through a place count, an HTTP gate and the WebSocket upgrade,
 * and ends with a connection whose requests go to the handler. The place list, the total and the
 * per-address counts describe the same sockets and are reduced together by one release function,
 * whichever event triggers it. A socket waits in m_upgrading between the gate and the finished
 * upgrade, which is how its connection is matched to its place. Closing and eviction can run
 * handlers that change these lists, so the code works on copies where that matters.
 */
#include "network/websocket/corvane_web_socket_server.h"

#include "common/async.h"
#include "common/errors.h"
#include "network/protocol/json_fields.h"
#include "network/websocket/http_request_gate.h"
#include "network/websocket/qt_web_socket_transport.h"
#include "network/websocket/served_connection.h"

#include <algorithm>

namespace corvane {

CorvaneWebSocketServer::CorvaneWebSocketServer(QString deviceId, QString deviceName,
                                               QString ownerId, RequestHandler handler,
                                               QHostAddress bindAddress, quint16 port,
                                               QObject* parent)
    : QObject(parent)
    , m_deviceId(std::move(deviceId))
    , m_deviceName(std::move(deviceName))
    , m_ownerId(std::move(ownerId))
    , m_handler(std::move(handler))
    , m_bindAddress(std::move(bindAddress))
    , m_port(port) {}

CorvaneWebSocketServer::~CorvaneWebSocketServer() {
    // Dropped without stop(): the connections and gates go first and silently, before the
    // listener deletes the sockets under them and their signals reach this half-gone server.
    for (auto* gate : findChildren<HttpRequestGate*>())
        delete gate;
    // findChildren returns a finished list, so deleting children inside the loop does not disturb
    // it. With signals blocked, the closed handler cannot edit m_connections meanwhile.
    for (auto* connection : findChildren<CorvaneConnection*>()) {
        connection->blockSignals(true);
        delete connection;
    }
    m_connections.clear();
    m_webSockets.reset();
    m_listener.reset();
}

quint16 CorvaneWebSocketServer::serverPort() const {
    return m_listener ? m_listener->serverPort() : 0;
}

QCoro::Task<> CorvaneWebSocketServer::start() {
    if (m_listener)
        co_return;
    // Kept local until everything is set up: if binding fails, m_listener stays null, isStarted()
    // stays false and start() can be called again.
    auto listener = std::make_unique<TcpListener>(m_limits.acceptPause);
    if (!listener->listen(m_bindAddress, m_port))
        throw StateError(QStringLiteral("Unable to listen on %1:%2: %3")
                             .arg(m_bindAddress.toString())
                             .arg(m_port)
                             .arg(listener->errorString())
                             .toStdString());
    // Never listens itself; it only upgrades sockets passed to it by _acceptTcp.
    m_webSockets = std::make_unique<QWebSocketServer>(QStringLiteral("Corvane"),
                                                      QWebSocketServer::NonSecureMode);
    connect(listener.get(), &TcpListener::newConnection, this, &CorvaneWebSocketServer::_acceptTcp);
    connect(m_webSockets.get(), &QWebSocketServer::newConnection, this,
            &CorvaneWebSocketServer::_acceptWebSockets);
    m_listener = std::move(listener);
}

void CorvaneWebSocketServer::_acceptTcp(QTcpSocket* socket) {
    if (!_admit(socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto* gate = new HttpRequestGate(socket, m_requestTimeout, this);
    connect(gate, &HttpRequestGate::upgradeRequested, this, [this](QTcpSocket* upgraded) {
        // stop() takes the WebSocket server away at once but deletes the gates later, so a gate
        // can still report an upgrade in between.
        if (!m_webSockets)
            return;
        // Clears out sockets that were deleted before their upgrade finished. The new one is
        // recorded before the handover, so that it can be found when its WebSocket appears.
        std::erase(m_upgrading, nullptr);
        m_upgrading.emplace_back(upgraded);
        m_webSockets->handleConnection(upgraded);
    });
}

bool CorvaneWebSocketServer::_admit(QTcpSocket* socket) {
    const QString address = socket->peerAddress().toString();
    std::size_t& fromAddress = m_openByAddress[address];
    // The address limit is tested first, so an address at its own limit is refused without
    // evicting anyone. With limits of 4 per address and 20 in all, a fifth socket from one address
    // is refused even when 20 are open.
    if (fromAddress >= m_limits.maxConnectionsPerAddress ||
        (m_open >= m_limits.maxConnections && !_evictOne())) {
        if (fromAddress == 0)
            m_openByAddress.erase(address);
        return false;
    }
    ++m_open;
    ++fromAddress;
    // Shared by every copy of the release function: the two signal handlers and the one kept in
    // the place. A socket that disconnects and is then destroyed is therefore counted down once; a
    // second countdown could wrap the unsigned total.
    auto released = std::make_shared<bool>(false);
    const auto release = [this, address, released, socket] {
        if (*released)
            return;
        *released = true;
        --m_open;
        if (--m_openByAddress[address] == 0)
            m_openByAddress.erase(address);
        // Compares the pointer's value only, so this also works when the socket is already being
        // destroyed.
        std::erase_if(m_places, [socket](const Place& place) { return place.socket == socket; });
    };
    connect(socket, &QAbstractSocket::disconnected, this, release);
    connect(socket, &QObject::destroyed, this, release);
    // Appending keeps the list in order of arrival, which the search in _evictOne relies on to
    // find the oldest.
    m_places.push_back({socket, socket, nullptr, release});
    return true;
}

// Strangers that never finish cannot lock the owner's devices out: the oldest socket without a
// settled handshake goes first, then the oldest settled without proof; a proven one never.
bool CorvaneWebSocketServer::_evictOne() {
    // A place without a connection is still sending its request or upgrading, and counts as both
    // unsettled and unproven.
    const auto unsettled = [](const Place& place) {
        return !place.connection || !place.connection->isSettled();
    };
    const auto unproven = [](const Place& place) {
        return !place.connection || !place.connection->isProven();
    };
    // Given, oldest first, a proven A, a settled but unproven B and an unsettled C, the first
    // eviction takes C although B is older. The next takes B, and after that A alone remains and
    // nothing is evicted.
    auto found = std::find_if(m_places.begin(), m_places.end(), unsettled);
    if (found == m_places.end())
        found = std::find_if(m_places.begin(), m_places.end(), unproven);
    if (found == m_places.end())
        return false;
    // A copy, because the abort or the release erases the list entry, and with it the very
    // function being run.
    const Place place = *found;
    if (place.connection)
        place.connection->abort(QStringLiteral("Another peer took its place"));
    if (place.alive)
        place.alive->abort();
    place.release(); // once, whether or not the abort has reported it yet
    // One eviction may not be enough after the limits were lowered: with 8 open and a new limit of
    // 5, 7 remain and the newcomer is refused.
    return m_open < m_limits.maxConnections;
}

void CorvaneWebSocketServer::_acceptWebSockets() {
    // Empties the whole queue on one signal, and looks at m_webSockets again each round in case it
    // has been taken away.
    while (m_webSockets && m_webSockets->hasPendingConnections()) {
        QWebSocket* socket = m_webSockets->nextPendingConnection();
        QTcpSocket* const tcpSocket = _takeUpgradedSocket(*socket);
        auto transport = std::make_unique<QtWebSocketTransport>(socket, tcpSocket);
        // Taken before the transport moves into the connection, which owns it from then on.
        QtWebSocketTransport* const transportView = transport.get();
        auto* connection = new CorvaneConnection(std::move(transport), this);
        m_connections.emplace_back(connection);
        // From here _evictOne can judge the place by its handshake state. If no TCP socket was
        // found the pointer is null and no place matches.
        for (auto& place : m_places)
            if (place.socket == tcpSocket)
                place.connection = connection;
        // The callbacks capture copies of the handler, owner id and admission and call static
        // functions, so a request under way does not use the server object. An admission set later
        // applies only to connections made after it.
        new ServedConnection(
            connection, transportView, m_limits,
            [handler = m_handler](QPointer<CorvaneConnection> peer, CorvaneRequest request) {
                return _handleIncomingRequest(std::move(peer), std::move(request), handler);
            },
            [ownerId = m_ownerId, admission = m_admission](QPointer<CorvaneConnection> peer) {
                return _admitPeer(std::move(peer), ownerId, admission);
            });
        connect(connection, &CorvaneConnection::messageReceived, this,
                [this, connection](const nlohmann::ordered_json& object) {
                    _handleMessage(connection, object);
                });
        // A closed connection is of no further use; dropping it keeps a long-running server
        // from collecting one per peer sync.
        connect(connection, &CorvaneConnection::closed, this, [this, connection] {
            // The connection is the sender of this signal, so it is deleted later rather than
            // inside its own call.
            std::erase(m_connections, connection);
            connection->deleteLater();
        });
        try {
            const CorvaneHandshake handshake{m_deviceId, m_deviceName, m_ownerId, m_capabilities,
                                             std::nullopt};
            // A server that offers the channel answers in the form the peer's handshake calls
            // for; one that does not greets at once, as the first version does.
            if (m_ownerKey && handshake.speaks(CorvaneCapability::channel)) {
                connection->offerChannel(ChannelRole::server, m_ownerKey);
                connection->answerHandshake(handshake);
            } else {
                connection->sendHandshake(handshake);
            }
        } catch (const CorvaneError&) {
            // The peer left already; the connection closes on its own.
        }
    }
}

// The library keeps the socket it was handed but does not say which; the peer's address
// and port name it.
QTcpSocket* CorvaneWebSocketServer::_takeUpgradedSocket(const QWebSocket& webSocket) {
    // Sockets from one host share an address but differ in port, so both are compared. Entries
    // whose socket has been deleted are skipped.
    const auto found = std::find_if(m_upgrading.begin(), m_upgrading.end(), [&](const auto& tcp) {
        return tcp && tcp->peerPort() == webSocket.peerPort() &&
               tcp->peerAddress() == webSocket.peerAddress();
    });
    if (found == m_upgrading.end())
        return nullptr;
    QTcpSocket* const socket = *found;
    m_upgrading.erase(found);
    return socket;
}

void CorvaneWebSocketServer::_handleMessage(CorvaneConnection* connection,
                                            const nlohmann::ordered_json& object) {
    if (json::hasString(object, "type", "ping") && !connection->isClosed())
        connection->sendJson({{"type", "pong"}});
}

QCoro::Task<std::optional<QString>>
CorvaneWebSocketServer::_admitPeer(QPointer<CorvaneConnection> connection, QString ownerId,
                                   PeerAdmission admission) {
    // The connection may have gone before this task ran, so it is checked before the handshake is
    // read.
    if (!connection || !connection->remoteHandshake())
        co_return QStringLiteral("Connection closed");
    if (connection->remoteHandshake()->ownerId != ownerId)
        co_return CorvaneConnection::otherOwnerFailure();
    // With no admission set, a matching owner id is enough.
    if (!admission)
        co_return std::nullopt;
    // The function is this coroutine's own copy, so anything it captured stays alive while its
    // task is awaited.
    auto admitting = admission(std::move(connection));
    co_return co_await std::move(admitting);
}

QCoro::Task<> CorvaneWebSocketServer::_handleIncomingRequest(QPointer<CorvaneConnection> connection,
                                                             CorvaneRequest request,
                                                             RequestHandler handler) {
    if (!connection)
        co_return;
    // Saved first, because the request is moved into the handler and the id is still needed if
    // that fails.
    const QString requestId = request.requestId;
    QString failure;
    try {
        // A handler that returns normally gets no answer sent on its behalf; only an exception is
        // turned into a response here.
        co_await handler(connection, std::move(request));
        co_return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // The peer may have left while the handler ran, and then the failure is dropped.
    if (connection && !connection->isClosed())
        connection->sendResponse(CorvaneResponse::failure(requestId, failure));
}

QCoro::Task<> CorvaneWebSocketServer::stop() {
    const QPointer<CorvaneWebSocketServer> self(this);
    // No new peer while the others close: one upgraded meanwhile would be forgotten, open.
    auto listener = std::move(m_listener);
    // With both servers moved into locals, isStarted() turns false before the first wait, and they
    // live until this coroutine ends.
    auto webSockets = std::move(m_webSockets);
    if (listener)
        listener->close();
    for (auto* gate : findChildren<HttpRequestGate*>())
        gate->deleteLater();
    // A copy, since each closed connection removes itself from m_connections while this loop is
    // still running.
    const auto connections = m_connections;
    for (const auto& connection : connections) {
        if (connection)
            co_await connection->close();
        // The server may be deleted during a close; its members must not be touched after that.
        if (!self)
            co_return;
    }
    m_connections.clear();
    // Sockets still in their upgrade go with the WebSocket server and the listener.
    if (webSockets)
        webSockets->close();
}

} // namespace corvane
