// The runtime's LAN services, sync scheduler, sync passes and peer syncs.
#include "app/runtime/corvane_runtime.h"
#include "app/settings/peer_trust.h"
#include "common/async.h"
#include "common/console.h"
#include "common/errors.h"
#include "network/discovery/broadcast/corvane_broadcast_responder.h"
#include "network/discovery/mdns/corvane_mdns_advertiser.h"
#include "network/discovery/notifier/corvane_sync_notifier.h"
#include "network/sync/corvane_sync.h"
#include "network/sync/corvane_sync_request_handler.h"
#include "network/websocket/corvane_web_socket_client.h"
#include "network/websocket/corvane_web_socket_server.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTimer>

namespace corvane {

namespace {

// The client is borrowed, so the caller has to keep it alive until this task ends.
QCoro::Task<> disconnectQuietly(CorvaneWebSocketClient& client) {
    try {
        co_await client.disconnect();
    } catch (...) {
        // The run's own outcome is what counts.
    }
}

} // namespace

// A pass that others may join: they wait for `finished` and then see the same failure.
struct CorvaneRuntime::RunningPass {
    // Declared before `finished`, whose initialiser takes its future from this promise. The
    // exception is kept in `failure` and not in the promise, so waiting on the future does not
    // throw; `settle` relies on this to wait for a pass without receiving its failure.
    QPromise<void> promise;
    QFuture<void> finished = promise.future();
    std::exception_ptr failure;
};

std::optional<quint16> CorvaneRuntime::lanServerPort() const {
    // `m_server` is set only after the server's start has ended, so a server found here already
    // has its port.
    if (!m_server)
        return std::nullopt;
    return m_server->serverPort();
}

QCoro::Task<> CorvaneRuntime::startLanServer() {
    if (!_usable() || m_server)
        co_return;
    co_await _startLanServer();
}

QCoro::Task<> CorvaneRuntime::_startLanServer() {
    const auto self = shared_from_this();
    if (!_usable() || m_server)
        co_return;
    if (!m_dataSource || !m_device)
        throw StateError("CorvaneRuntime has not been initialized.");
    const auto& lan = m_environment.lan;
    // A request still being answered when the server stops keeps the handler and the runtime
    // (whose stores it reads) alive until it ends; the server itself holds neither for good.
    auto handler = std::make_shared<CorvaneSyncRequestHandler>(*m_dataSource, m_identity.ownerId());
    std::weak_ptr<CorvaneRuntime> weak = self;
    // Holds the handler strongly but the runtime weakly: the runtime owns the server and the
    // server owns this callback, so a strong pointer would keep all three alive for good.
    auto answer = [weak, handler](QPointer<CorvaneConnection> connection,
                                  CorvaneRequest request) -> QCoro::Task<> {
        const auto runtime = weak.lock();
        if (!runtime)
            co_return;
        // Counts this request as running until the coroutine ends, also when the handler throws.
        // `_awaitLanWriters` waits for these.
        const auto job = runtime->m_servedRequests.begin();
        co_await handler->handle(std::move(connection), std::move(request));
    };
    auto server = std::make_unique<CorvaneWebSocketServer>(m_device->id, m_device->name,
                                                           m_identity.ownerId(), std::move(answer),
                                                           lan.serverAddress, lan.serverPort);
    // Capabilities, key and admission are set before `start`, so the first peer to connect already
    // meets them.
    server->setCapabilities(lan.capabilities);
    server->setOwnerKey(_ownerKey());
    server->setPeerAdmission(
        [weak](QPointer<CorvaneConnection> connection) -> QCoro::Task<std::optional<QString>> {
            const auto runtime = weak.lock();
            if (!runtime || !connection || !connection->remoteHandshake())
                co_return std::nullopt;
            CorvaneHandshake peer = *connection->remoteHandshake();
            // Built before `peer` is moved away. `proven` is read before the wait too, as the
            // connection may be gone after it.
            const QString who = QStringLiteral("%1 (%2)").arg(peer.deviceId, peer.deviceName);
            const bool proven = connection->isProven();
            std::optional<QString> refusal = co_await runtime->_admitPeer(std::move(peer), proven);
            // The client's own refusal fails its sync run, which logs it; the server's is
            // seen only here.
            if (refusal)
                consoleLine(QStringLiteral("Corvane refused %1: %2").arg(who, *refusal));
            co_return refusal;
        });
    // A pause or dispose while this start awaits stops what it made so far.
    const quint64 stops = m_lanStops;
    // The counter catches a stop that leaves the runtime usable. If `m_lanStops` is 3 here and
    // `stopLanServer` runs during a wait below, it becomes 4 and this start gives up, even if the
    // application has resumed since.
    const auto stopped = [this, stops] { return !_usable() || m_lanStops != stops; };
    co_await server->start();
    // The server is still a local, so `stopLanServer` could not find it; this start has to stop it
    // itself.
    if (stopped()) {
        co_await server->stop();
        co_return;
    }
    // Follows the check with no wait between, so no stop can slip in. From here on `stopLanServer`
    // finds the server, and the later checks need to stop only the advertiser and the responder.
    m_server = std::move(server);
    // The port peers reach the server at: the fixed one, or the one picked for port 0.
    const quint16 port = m_server->serverPort();
    emit lanServerStarted(port);
    if (!lan.announce)
        co_return;

    auto advertiser = std::make_unique<CorvaneMdnsAdvertiser>(m_environment.dnsSd, m_device->id,
                                                              m_device->name, port);
    // Kept for use after the handler: whether the start failed decides below if the advertiser
    // needs stopping, and a handler could not await.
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
        // Leaves `m_advertiser` null, so `stopLanServer` does not stop an advertiser that never
        // started.
        advertiser.reset();
    }
    auto responder = std::make_unique<CorvaneBroadcastResponder>(
        m_device->id, m_device->name, port, lan.responderAddress, lan.responderPort);
    co_await responder->start();
    if (stopped()) {
        co_await responder->stop();
        if (advertiser)
            co_await advertiser->stop();
        co_return;
    }
    // Both are stored only after the last check. Until then they belong to this start alone, which
    // is why each early return above stops what it has made.
    m_advertiser = std::move(advertiser);
    m_responder = std::move(responder);
}

QCoro::Task<> CorvaneRuntime::stopLanServer() {
    const auto self = shared_from_this();
    // Counted before the first wait, so a start that is still under way notices it at its next
    // check.
    ++m_lanStops;
    // All three are moved out before the first wait. A second stop then finds nothing to stop
    // twice, and a new start sees no server and can go ahead while the old one is closing.
    auto server = std::move(m_server);
    auto advertiser = std::move(m_advertiser);
    auto responder = std::move(m_responder);
    // The advertiser and the responder stop first, so the port is no longer made known while its
    // server closes.
    if (advertiser)
        co_await advertiser->stop();
    if (responder)
        co_await responder->stop();
    if (server)
        co_await server->stop();
}

void CorvaneRuntime::_endPeerSync(const QString& reason) {
    // `m_client` is borrowed from the running `_syncWithPeerInternal` and null when none runs.
    // That method still owns the client and disconnects it.
    if (m_client)
        m_client->abort(reason);
}

QCoro::Task<> CorvaneRuntime::startNotify() {
    // Detached, so the returned task ends without waiting for the notifier, and a failure to start
    // does not reach the caller.
    if (m_notifier)
        startDetached(m_notifier->start(), QStringLiteral("Corvane change notifications failed"));
    co_return;
}

QCoro::Task<> CorvaneRuntime::stopNotify() {
    // Detached as in `startNotify`. The notifier object is kept, so it can be started again later.
    if (m_notifier)
        startDetached(m_notifier->stop(), QStringLiteral("Corvane change notifications failed"));
    co_return;
}

QCoro::Task<> CorvaneRuntime::startSyncScheduler() {
    if (!_usable() || m_schedulerRunning)
        co_return;
    const auto self = shared_from_this();
    // Set before the first pass is started, because `_runScheduledSync` returns at once without
    // it.
    m_schedulerRunning = true;
    // The first pass runs now; the timer fires for the first time only after a whole `syncPeriod`.
    startDetached(_runScheduledSync(), QStringLiteral("Corvane sync pass failed"));
    m_schedulerTimer = std::make_unique<QTimer>();
    m_schedulerTimer->setInterval(syncPeriod);
    connect(m_schedulerTimer.get(), &QTimer::timeout, this, [this] {
        startDetached(_runScheduledSync(), QStringLiteral("Corvane sync pass failed"));
    });
    m_schedulerTimer->start();
    // Comes after the timer is running, so a slow or failing cleanup neither delays nor prevents
    // the passes.
    co_await m_knownDevices->cleanup();
}

QCoro::Task<> CorvaneRuntime::stopSyncScheduler() {
    // Stops new scheduled passes only. One that is already running goes on to its end, and
    // `settle` can wait for it.
    m_schedulerRunning = false;
    m_schedulerTimer.reset();
    co_return;
}

QCoro::Task<> CorvaneRuntime::_runScheduledSync() {
    // When a pass takes longer than `syncPeriod`, the tick is skipped instead of joining it, so
    // the passes do not pile up and one failure is not reported twice.
    if (!_usable() || !m_schedulerRunning || m_runningPass)
        co_return;
    co_await _runSyncPass();
}

QCoro::Task<> CorvaneRuntime::_runSyncPass() {
    const auto self = shared_from_this();
    // The local keeps the pass alive after `m_runningPass` is reset, so its `failure` can still be
    // read once the wait is over.
    if (const auto running = m_runningPass) {
        QFuture<void> finished = running->finished;
        co_await finished;
        if (running->failure)
            std::rethrow_exception(running->failure);
        co_return;
    }
    const auto pass = std::make_shared<RunningPass>();
    pass->promise.start();
    // Published before the first wait, so a caller that arrives meanwhile joins this pass instead
    // of starting a second one.
    m_runningPass = pass;
    try {
        co_await _performSyncPass();
    } catch (...) {
        pass->failure = std::current_exception();
    }
    // Cleared before `finish` wakes the joined callers: one that asks for another pass at once
    // then starts a new one and does not join the finished one.
    if (m_runningPass == pass)
        m_runningPass.reset();
    // Comes after `failure` is set, since the joined callers read it as soon as they resume.
    pass->promise.finish();
    if (pass->failure)
        std::rethrow_exception(pass->failure);
}

QCoro::Task<> CorvaneRuntime::_performSyncPass() {
    std::exception_ptr scanFailure;
    try {
        co_await scanDevices();
    } catch (...) {
        scanFailure = std::current_exception();
    }
    // A failed scan does not end the pass: the devices already known are still tried.
    if (scanFailure)
        consoleLine(QStringLiteral("Corvane device scan failed: ") + describeFailure(scanFailure));
    if (!_usable())
        co_return;
    // Read after the scan, so devices the scan has just stored are synced in this same pass.
    const QList<CorvaneKnownDevice> devices = co_await getKnownDevices();
    for (const auto& device : devices) {
        // Checked before each device, because the runtime may have been disposed during the
        // previous sync.
        if (!_usable())
            co_return;
        std::exception_ptr failure;
        try {
            co_await syncWithPeer(device.host, device.port);
        } catch (...) {
            failure = std::current_exception();
        }
        // The failure stays with its device. With three devices of which the second is
        // unreachable, the second gets a line in the log and the third is still synced.
        if (failure)
            _logSyncFailure(device.host, device.port, failure);
    }
}

QCoro::Task<> CorvaneRuntime::settle() {
    const auto self = shared_from_this();
    // The pass comes first, since it keeps queueing peer syncs until it ends. Its failure is not
    // passed on here; it goes to those who started or joined it.
    if (const auto running = m_runningPass) {
        QFuture<void> finished = running->finished;
        co_await finished;
    }
    // Holding the lock means that no peer sync runs at this moment. It is released when this
    // coroutine ends.
    const auto drained = co_await m_peerSyncQueue.lock();
}

QCoro::Task<> CorvaneRuntime::_awaitLanWriters() {
    const auto self = shared_from_this();
    if (const auto running = m_runningPass) {
        QFuture<void> finished = running->finished;
        co_await finished;
    }
    // Ends when the last `job` taken in the server's answer callback is gone.
    co_await m_servedRequests.drained();
}

QCoro::Task<> CorvaneRuntime::syncNow() {
    if (!_usable())
        throw StateError("Corvane runtime is not active.");
    // Unlike a timer tick, this joins a running pass and receives its failure.
    co_await _runSyncPass();
}

QCoro::Task<> CorvaneRuntime::syncWithPeer(QString host, int port) {
    if (!_usable())
        co_return;
    const auto self = shared_from_this();
    // Held until the whole exchange is over, the disconnect included, so peer syncs run one at a
    // time and `m_client` has a single user.
    const auto turn = co_await m_peerSyncQueue.lock();
    co_await _syncWithPeerInternal(std::move(host), port);
}

QCoro::Task<> CorvaneRuntime::_syncWithPeerInternal(QString host, int port) {
    // Checked again, because the wait for the turn may have lasted through a dispose.
    if (!_usable())
        co_return;
    _setSyncStatus(CorvaneSyncStatus::syncing);
    const QString& ownerId = m_identity.ownerId();
    auto client = std::make_unique<CorvaneWebSocketClient>(m_device->id, m_device->name, ownerId);
    client->setSilenceLimit(m_environment.lan.peerSilenceLimit);
    client->setCapabilities(m_environment.lan.capabilities);
    client->setOwnerKey(_ownerKey());
    // A borrowed pointer that lets `_endPeerSync` reach this run; the local `client` stays the
    // owner.
    m_client = client.get();
    std::exception_ptr failure;
    try {
        // Without this check the cast below would wrap: 70000 would silently become port 4464. It
        // is inside the `try`, so a bad port also goes through the cleanup below.
        if (port < 1 || port > 65535)
            throw ArgumentError("port", "must be 1 to 65535");
        CorvaneConnection* const opened =
            co_await client->connect(host, static_cast<quint16>(port));
        // Guarded before the next wait: a dispose meanwhile deletes the connection. Named, as a
        // QPointer made from the raw pointer inside an awaited call is destroyed twice.
        const QPointer<CorvaneConnection> connection = opened;
        const auto& handshake = connection->remoteHandshake();
        if (!handshake || handshake->ownerId != ownerId)
            throw StateError("The remote device belongs to a different Corvane identity.");
        // Copied, because `handshake` refers into the connection, which may be deleted during the
        // waits that follow.
        CorvaneHandshake peer = *handshake;
        const bool proven = connection->isProven();
        // Before any request: a server that may not be synced with learns nothing.
        const std::optional<QString> refusal = co_await _admitPeer(peer, proven);
        if (refusal)
            throw StateError(refusal->toStdString());
        // Stores the host and port that were dialled, so later passes try the address that has
        // just worked.
        CorvaneDiscoveredDevice seen{peer.deviceId, peer.deviceName, host, port, nowUtc()};
        co_await m_discovery->remember(std::move(seen));
        // The connection may have been deleted while `remember` was waiting; the QPointer is then
        // null.
        if (!connection)
            throw StateError("Connection closed");
        CorvaneSync sync(*m_dataSource, ownerId);
        co_await sync.sync(connection);
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after a failure too, which reaches the caller as the exception rethrown below. A
    // disposed runtime reports no further status.
    if (!m_disposed)
        _setSyncStatus(CorvaneSyncStatus::synced);
    // Cleared before the disconnect, so `_endPeerSync` cannot abort a client that is being taken
    // down.
    if (m_client == client.get())
        m_client = nullptr;
    co_await disconnectQuietly(*client);
    if (failure)
        std::rethrow_exception(failure);
}

std::shared_ptr<const OwnerKey> CorvaneRuntime::_ownerKey() {
    // Derived on first use and then shared by the server and each client, instead of once per
    // connection.
    if (!m_ownerKey)
        m_ownerKey = std::make_shared<const OwnerKey>(m_identity.ownerKey());
    return m_ownerKey;
}

QCoro::Task<std::optional<QString>> CorvaneRuntime::_admitPeer(CorvaneHandshake peer, bool proven) {
    const auto self = shared_from_this();
    if (!m_seenDevices || !m_settings)
        co_return std::nullopt;
    PeerTrust trust(m_identity.ownerId(), m_seenDevices, m_settings);
    // Taken before `peer` is moved into `admit`, for the signal below.
    const QString deviceId = peer.deviceId;
    const QString deviceName = peer.deviceName;
    const bool ownDevice = peer.ownerId == m_identity.ownerId();
    const PeerTrust::Decision decision = co_await trust.admit(std::move(peer), proven);
    if (ownDevice && !decision.refusal)
        emit seenDevicesChanged();
    if (decision.firstUnverified)
        emit unverifiedDeviceServed(deviceId, deviceName);
    co_return decision.refusal;
}

QCoro::Task<> CorvaneRuntime::requestSync() {
    if (!_usable() || !m_notifier)
        co_return;
    const auto self = shared_from_this();
    try {
        // Inside the `try` as well, so a device list that cannot be read is logged like a failed
        // notification and does not fail the caller.
        const QList<CorvaneKnownDevice> devices = co_await getKnownDevices();
        co_await m_notifier->requestSync(devices);
    } catch (const std::exception& error) {
        // Telling peers is a courtesy (they sync on their next pass anyway), but a part that
        // could not be sent is worth a line.
        consoleLine(QStringLiteral("Corvane change notification incomplete: ") +
                    QString::fromUtf8(error.what()));
    }
}

QCoro::Task<QList<CorvaneDiscoveredDevice>> CorvaneRuntime::scanDevices() {
    const auto self = shared_from_this();
    auto& discovery = this->discovery();
    co_return co_await discovery.scan();
}

QCoro::Task<QList<CorvaneKnownDevice>> CorvaneRuntime::getKnownDevices() {
    const auto self = shared_from_this();
    auto& discovery = this->discovery();
    co_return co_await discovery.getKnownDevices();
}

void CorvaneRuntime::_logSyncFailure(const QString& host, int port,
                                     const std::exception_ptr& failure) {
    consoleLine(QStringLiteral("Corvane sync failed for %1:%2: %3")
                    .arg(host)
                    .arg(port)
                    .arg(describeFailure(failure)));
}

void CorvaneRuntime::_setSyncStatus(CorvaneSyncStatus status) {
    // An unchanged status is not announced again. Syncing two peers in turn therefore gives
    // syncing, synced, syncing, synced.
    if (status == m_syncStatus)
        return;
    // Stored even when the feed is closed; only the signal is held back.
    m_syncStatus = status;
    if (!m_syncStatusFeedClosed)
        emit syncStatusChanged(status);
}

} // namespace corvane
