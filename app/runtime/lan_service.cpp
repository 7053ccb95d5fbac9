#include "app/runtime/lan_service.h"

#include "common/async.h"
#include "common/console.h"
#include "network/discovery/broadcast/corvane_broadcast_responder.h"
#include "network/discovery/mdns/corvane_mdns_advertiser.h"
#include "network/discovery/service/corvane_discovery_service.h"
#include "network/sync/corvane_sync_request_handler.h"
#include "network/sync/corvane_vault_sync_data_source.h"
#include "network/websocket/corvane_web_socket_server.h"

#include <QScopeGuard>

namespace corvane {

LanService::LanService(PeerSyncContext peers, const RuntimeEnvironment& environment,
                       CorvaneSyncNotifier::Callback syncWithNotifier,
                       FirstVersionPeersReader firstVersionPeers)
    : m_peers(std::move(peers))
    , m_firstVersionPeers(std::move(firstVersionPeers))
    , m_lan(environment.lan)
    , m_dnsSd(environment.dnsSd)
    , m_notifier(std::make_unique<CorvaneSyncNotifier>(
          m_peers.ownerId, m_peers.ownerKey, std::move(syncWithNotifier), m_lan.notifier)) {
    m_trustRecheck.setInterval(trustRecheckInterval);
    connect(&m_trustRecheck, &QTimer::timeout, this, &LanService::refreshAnnouncement);
}

LanService::~LanService() = default;

std::optional<quint16> LanService::serverPort() const {
    if (!m_server)
        return std::nullopt;
    return m_server->serverPort();
}

QCoro::Task<> LanService::start() {
    if (!m_active || m_server)
        co_return;
    const auto owner = m_peers.owner.lock();
    const auto& lan = m_lan;
    // A request still being answered when the server stops keeps the handler and the owner
    // (whose stores it reads) alive until it ends; the server itself holds neither for good.
    auto handler = std::make_shared<CorvaneSyncRequestHandler>(m_peers.dataSource, m_peers.ownerId);
    auto answer = [weak = m_peers.owner, this, handler](QPointer<CorvaneConnection> connection,
                                                        CorvaneRequest request) -> QCoro::Task<> {
        const auto owner = weak.lock();
        if (!owner)
            co_return;
        const auto job = m_servedRequests.begin();
        co_await handler->handle(std::move(connection), std::move(request));
    };
    auto server = std::make_unique<CorvaneWebSocketServer>(m_peers.device.id, m_peers.device.name,
                                                           m_peers.ownerId, std::move(answer),
                                                           lan.serverAddress, lan.serverPort);
    server->setCapabilities(lan.capabilities);
    server->setOwnerKey(m_peers.ownerKey);
    // The admission holds no more than the owner's own rule does (a weak reference).
    server->setPeerAdmission([admitPeer = m_peers.admitPeer](QPointer<CorvaneConnection> connection)
                                 -> QCoro::Task<std::optional<QString>> {
        if (!connection || !connection->remoteHandshake())
            co_return QStringLiteral("Connection closed");
        CorvaneHandshake peer = *connection->remoteHandshake();
        const QString who = QStringLiteral("%1 (%2)").arg(peer.deviceId, peer.deviceName);
        const bool proven = connection->isProven();
        auto admission = admitPeer(std::move(peer), proven, connection->peerAddress());
        std::optional<QString> refusal = co_await std::move(admission);
        // The client's own refusal fails its sync run, which logs it; the server's is
        // seen only here.
        if (refusal)
            consoleLine(QStringLiteral("Corvane refused %1: %2").arg(who, *refusal));
        co_return refusal;
    });
    // A pause or dispose while this start awaits stops what it made so far.
    const quint64 stops = m_stops;
    const auto stopped = [this, stops] { return !m_active || m_stops != stops; };
    co_await server->start();
    if (stopped()) {
        co_await server->stop();
        co_return;
    }
    m_server = std::move(server);
    // The port peers reach the server at: the fixed one, or the one picked for port 0.
    const quint16 port = m_server->serverPort();
    emit serverStarted(port);
    if (!lan.announce)
        co_return;

    const FirstVersionPeers firstVersion = co_await m_firstVersionPeers();
    if (stopped())
        co_return;
    m_announcesName = !firstVersion.none();
    const std::optional<QString> name = _announcedName();
    auto advertiser =
        std::make_unique<CorvaneMdnsAdvertiser>(m_dnsSd, m_peers.device.id, name, port);
    std::exception_ptr advertising;
    try {
        co_await advertiser->start();
    } catch (...) {
        advertising = std::current_exception();
    }
    if (stopped()) {
        if (!advertising)
            co_await advertiser->stop();
        co_return;
    }
    // Without a DNS-SD service (no avahi-daemon) peers still find this device by broadcast,
    // so the responder starts all the same.
    if (advertising) {
        consoleLine(QStringLiteral("Corvane DNS-SD advertising unavailable: ") +
                    describeFailure(advertising));
        advertiser.reset();
    }
    auto responder = std::make_unique<CorvaneBroadcastResponder>(
        m_peers.device.id, name, port, lan.responderAddress, lan.responderPort);
    co_await responder->start();
    if (stopped()) {
        co_await responder->stop();
        if (advertiser)
            co_await advertiser->stop();
        co_return;
    }
    m_advertiser = std::move(advertiser);
    m_responder = std::move(responder);
    m_trustRecheck.start();
    // The trust changed while this started: what runs now follows it.
    if (_announcedName() != name)
        refreshAnnouncement();
}

std::optional<QString> LanService::_announcedName() const {
    if (!m_announcesName)
        return std::nullopt;
    return m_peers.device.name;
}

void LanService::refreshAnnouncement() {
    if (!m_active)
        return;
    startDetached(_refreshAnnouncement(), QStringLiteral("Corvane announcement not updated"));
}

QCoro::Task<> LanService::_refreshAnnouncement() {
    if (m_refreshing) {
        m_refreshAgain = true;
        co_return;
    }
    const auto owner = m_peers.owner.lock();
    m_refreshing = true;
    const auto done = qScopeGuard([this] { m_refreshing = false; });
    do {
        m_refreshAgain = false;
        const FirstVersionPeers firstVersion = co_await m_firstVersionPeers();
        m_announcesName = !firstVersion.none();
        const std::optional<QString> name = _announcedName();
        if (m_responder)
            m_responder->setDeviceName(name);
        if (m_advertiser) {
            CorvaneMdnsAdvertiser* const advertiser = m_advertiser.get();
            co_await advertiser->setDeviceName(name);
        }
    } while (m_refreshAgain && m_active);
}

QCoro::Task<> LanService::stop() {
    const auto owner = m_peers.owner.lock();
    ++m_stops;
    m_trustRecheck.stop();
    auto server = std::move(m_server);
    auto advertiser = std::move(m_advertiser);
    auto responder = std::move(m_responder);
    if (advertiser)
        co_await advertiser->stop();
    if (responder)
        co_await responder->stop();
    if (server)
        co_await server->stop();
}

QCoro::Task<> LanService::startNotify() {
    // A resume that reaches a disposed or resetting runtime must not listen again.
    if (!m_active)
        co_return;
    startDetached(m_notifier->start(), QStringLiteral("Corvane change notifications failed"));
    co_return;
}

QCoro::Task<> LanService::stopNotify() {
    startDetached(m_notifier->stop(), QStringLiteral("Corvane change notifications failed"));
    co_return;
}

QCoro::Task<> LanService::requestSync() {
    if (!m_active)
        co_return;
    const auto owner = m_peers.owner.lock();
    try {
        const QList<CorvaneKnownDevice> devices = co_await m_peers.discovery.getKnownDevices();
        const FirstVersionPeers firstVersion = co_await m_firstVersionPeers();
        co_await m_notifier->requestSync(devices, firstVersion);
    } catch (const std::exception& error) {
        // Telling peers is a courtesy (they sync on their next pass anyway), but a part that
        // could not be sent is worth a line.
        consoleLine(QStringLiteral("Corvane change notification incomplete: ") +
                    QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> LanService::dispose() {
    deactivate();
    co_await stopNotify();
    try {
        co_await stop();
    } catch (...) {
        // Disposal goes on: nothing of the server is kept either way.
    }
}

} // namespace corvane
