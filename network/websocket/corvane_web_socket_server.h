#pragma once

#include "network/protocol/corvane_connection.h"
#include "network/websocket/server_limits.h"
#include "network/websocket/tcp_listener.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QWebSocketServer>

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

// Serves this device's data to the owner's other devices: an HTTP listener whose "/ws"
// upgrades become CorvaneConnections. With the owner's key set, each peer's handshake is
// answered in its form (privately, offering the channel, to a device of this version; in the
// clear to a first-version device once it is admitted); without, each is greeted at once in the
// clear. Requests from a peer of this owner that the peer admission takes go to the request
// handler; a refused peer is closed.
class CorvaneWebSocketServer : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 39871;
    // How long a client may take to send its request head.
    static constexpr std::chrono::seconds defaultRequestTimeout{10};

    using RequestHandler =
        std::function<QCoro::Task<>(QPointer<CorvaneConnection>, CorvaneRequest)>;
    // Decides once per connection, when its handshake is settled, whether its requests are
    // served: nothing, or the error every request then gets.
    using PeerAdmission =
        std::function<QCoro::Task<std::optional<QString>>(QPointer<CorvaneConnection>)>;

    // The bind address and port default to the product's fixed values; tests pass others.
    CorvaneWebSocketServer(QString deviceId, QString deviceName, QString ownerId,
                           RequestHandler handler,
                           QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4),
                           quint16 port = defaultPort, QObject* parent = nullptr);
    ~CorvaneWebSocketServer() override;

    // Binds the listener; nothing when started. A failure to bind throws StateError.
    QCoro::Task<> start();
    // Closes every connection, then the listener.
    QCoro::Task<> stop();

    bool isStarted() const { return m_listener != nullptr; }
    // The bound port (useful when constructed with port 0).
    quint16 serverPort() const;
    std::size_t connectionCount() const { return m_connections.size(); }
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }
    // Applies to connections accepted from now on.
    void setLimits(const ServerLimits& limits) { m_limits = limits; }
    // What the handshake lists; every supported one unless set (tests play a first-version
    // server with none).
    void setCapabilities(QStringList capabilities) { m_capabilities = std::move(capabilities); }
    // The owner's key, with which connections accepted from now on offer the private channel.
    void setOwnerKey(std::shared_ptr<const OwnerKey> key) { m_ownerKey = std::move(key); }
    void setPeerAdmission(PeerAdmission admission) { m_admission = std::move(admission); }

private:
    void _acceptTcp(QTcpSocket* socket);
    // Whether `socket` may take a place; counts it until it disconnects or is deleted. At the
    // cap it takes the place of the oldest socket that has not proven the owner's key.
    bool _admit(QTcpSocket* socket);
    bool _evictOne();
    void _acceptWebSockets();
    QTcpSocket* _takeUpgradedSocket(const QWebSocket& webSocket);
    void _handleMessage(CorvaneConnection* connection, const nlohmann::ordered_json& object);
    // A peer of another owner is refused here; the rest is the admission's.
    static QCoro::Task<std::optional<QString>> _admitPeer(QPointer<CorvaneConnection> connection,
                                                          QString ownerId, PeerAdmission admission);
    static QCoro::Task<> _handleIncomingRequest(QPointer<CorvaneConnection> connection,
                                                CorvaneRequest request, RequestHandler handler);

    QString m_deviceId;
    QString m_deviceName;
    QString m_ownerId;
    RequestHandler m_handler;
    QHostAddress m_bindAddress;
    quint16 m_port;
    std::chrono::milliseconds m_requestTimeout = defaultRequestTimeout;
    ServerLimits m_limits;
    QStringList m_capabilities = CorvaneHandshake::supportedCapabilities();
    std::shared_ptr<const OwnerKey> m_ownerKey;
    PeerAdmission m_admission;
    // Every counted socket, oldest first, with its connection once upgraded.
    struct Place {
        QTcpSocket* socket = nullptr; // identifies the place; may be gone
        QPointer<QTcpSocket> alive;
        QPointer<CorvaneConnection> connection;
        std::function<void()> release;
    };
    std::list<Place> m_places;
    // Open sockets, in all and by peer address.
    std::size_t m_open = 0;
    std::map<QString, std::size_t> m_openByAddress;
    std::unique_ptr<TcpListener> m_listener;
    std::unique_ptr<QWebSocketServer> m_webSockets;
    std::vector<QPointer<CorvaneConnection>> m_connections;
    // Sockets handed to the WebSocket library, until their WebSocket comes out of it.
    std::vector<QPointer<QTcpSocket>> m_upgrading;
};

} // namespace corvane
