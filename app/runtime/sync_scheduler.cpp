/*
 * Syncs this device with its known peers, at once on start, then on a timer and on request. A pass
 * scans the network, reads the known devices and syncs with them one after another; a peer that
 * fails is logged and the pass goes on. `m_runningPass` lets a request join the pass under way,
 * while `m_peerSyncQueue` lets a single peer sync run at a time, whether it comes from a pass or
 * from a direct call. Running operations hold the owner, and check again after waits whether the
 * scheduler may still work.
 */
#include "app/runtime/sync_scheduler.h"

#include "common/async.h"
#include "common/console.h"
#include "common/errors.h"
#include "network/discovery/known_devices/corvane_known_device_store.h"
#include "network/discovery/service/corvane_discovery_service.h"
#include "network/sync/corvane_sync.h"
#include "network/sync/corvane_vault_sync_data_source.h"
#include "network/websocket/corvane_web_socket_client.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTimer>

namespace corvane {

namespace {

QCoro::Task<> disconnectQuietly(CorvaneWebSocketClient& client) {
    try {
        co_await client.disconnect();
    } catch (...) {
        // The run's own outcome is what counts.
    }
}

} // namespace

// A pass that others may join: they wait for `finished` and then see the same failure.
struct SyncScheduler::RunningPass {
    // Declared before `finished`, whose initializer reads it.
    QPromise<void> promise;
    QFuture<void> finished = promise.future();
    std::exception_ptr failure;
};

SyncScheduler::SyncScheduler(PeerSyncContext peers,
                             std::shared_ptr<CorvaneKnownDeviceStore> knownDevices,
                             const LanEndpoints& lan)
    : m_peers(std::move(peers))
    , m_knownDevices(std::move(knownDevices))
    , m_lan(lan) {}

SyncScheduler::~SyncScheduler() = default;

// Returns once the cleanup ends, without waiting for the first pass. `m_running` is set before
// that pass is launched because a scheduled pass does nothing without it. If the cleanup throws,
// the timer keeps running and the caller gets the failure.
QCoro::Task<> SyncScheduler::start() {
    if (!_usable() || m_running)
        co_return;
    const auto owner = m_peers.owner.lock();
    m_running = true;
    startDetached(_runScheduledSync(), QStringLiteral("Corvane sync pass failed"));
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(period);
    connect(m_timer.get(), &QTimer::timeout, this, [this] {
        startDetached(_runScheduledSync(), QStringLiteral("Corvane sync pass failed"));
    });
    m_timer->start();
    co_await m_knownDevices->cleanup();
}

QCoro::Task<> SyncScheduler::stop() {
    _stopTimer();
    co_return;
}

// Prevents further scheduled passes but does not interrupt one that has begun.
void SyncScheduler::_stopTimer() {
    m_running = false;
    m_timer.reset();
}

// `m_disposed` is set before the abort, so the peer sync that ends because of it emits no status
// change.
void SyncScheduler::dispose(const QString& reason) {
    m_disposed = true;
    m_active = false;
    endPeerSync(reason);
    _stopTimer();
}

// A tick that falls into a running pass is dropped, whereas `syncNow` joins that pass.
QCoro::Task<> SyncScheduler::_runScheduledSync() {
    if (!_usable() || !m_running || m_runningPass)
        co_return;
    co_await _runSyncPass();
}

QCoro::Task<> SyncScheduler::_runSyncPass() {
    const auto owner = m_peers.owner.lock();
    // The local shared pointer keeps the pass, and so its failure, readable after the member is
    // reset.
    if (const auto running = m_runningPass) {
        QFuture<void> finished = running->finished;
        co_await finished;
        if (running->failure)
            std::rethrow_exception(running->failure);
        co_return;
    }
    const auto pass = std::make_shared<RunningPass>();
    pass->promise.start();
    m_runningPass = pass;
    try {
        co_await _performSyncPass();
    } catch (...) {
        pass->failure = std::current_exception();
    }
    // Cleared before the promise finishes, so a waiter that resumes can begin a new pass instead
    // of finding the ended one. The failure is stored earlier still, since waiters read it on
    // resuming.
    if (m_runningPass == pass)
        m_runningPass.reset();
    pass->promise.finish();
    if (pass->failure)
        std::rethrow_exception(pass->failure);
}

QCoro::Task<> SyncScheduler::_performSyncPass() {
    std::exception_ptr scanFailure;
    // A failed scan does not end the pass: devices known from before are still tried.
    try {
        co_await m_peers.discovery.scan();
    } catch (...) {
        scanFailure = std::current_exception();
    }
    if (scanFailure)
        consoleLine(QStringLiteral("Corvane device scan failed: ") + describeFailure(scanFailure));
    if (!_usable())
        co_return;
    const QList<CorvaneKnownDevice> devices = co_await m_peers.discovery.getKnownDevices();
    for (const auto& device : devices) {
        if (!_usable())
            co_return;
        std::exception_ptr failure;
        try {
            co_await syncWithPeer(device.host, device.port);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            logSyncFailure(device.host, device.port, failure);
    }
}

// Waits like a joined pass but does not pass on its failure.
QCoro::Task<> SyncScheduler::passFinished() {
    const auto owner = m_peers.owner.lock();
    if (const auto running = m_runningPass) {
        QFuture<void> finished = running->finished;
        co_await finished;
    }
}

QCoro::Task<> SyncScheduler::settle() {
    const auto owner = m_peers.owner.lock();
    // The pass is awaited before the queue is locked: its peer syncs need that lock, so the
    // reverse order would leave both waiting for each other. Taking the lock then waits out a
    // direct peer sync.
    co_await passFinished();
    const auto drained = co_await m_peerSyncQueue.lock();
}

// Throws when inactive, unlike the scheduled path. Failures of single peers are only logged; what
// reaches the caller is, for example, a failure to read the known devices.
QCoro::Task<> SyncScheduler::syncNow() {
    if (!_usable())
        throw StateError("Corvane runtime is not active.");
    co_await _runSyncPass();
}

QCoro::Task<> SyncScheduler::syncWithPeer(QString host, int port) {
    if (!_usable())
        co_return;
    const auto owner = m_peers.owner.lock();
    const auto turn = co_await m_peerSyncQueue.lock();
    co_await _syncWithPeerInternal(std::move(host), port);
}

QCoro::Task<> SyncScheduler::_syncWithPeerInternal(QString host, int port) {
    // Checked again because the wait for the queue may have outlasted a disposal.
    if (!_usable())
        co_return;
    _setSyncStatus(CorvaneSyncStatus::syncing);
    auto client = std::make_unique<CorvaneWebSocketClient>(m_peers.device.id, m_peers.device.name,
                                                           m_peers.ownerId);
    client->setSilenceLimit(m_lan.peerSilenceLimit);
    client->setCapabilities(m_lan.capabilities);
    client->setOwnerKey(m_peers.ownerKey);
    m_client = client.get();
    std::exception_ptr failure;
    try {
        // Checked inside the try so a bad port takes the same way out as other failures, and
        // before the cast, which would turn 65537 into port 1.
        if (port < 1 || port > 65535)
            throw ArgumentError("port", "must be 1 to 65535");
        // Before any request: a server that may not be synced with learns nothing. Named: the
        // admission's copy is a temporary that an awaited call would destroy twice.
        auto connecting =
            client->connectTrusted(host, static_cast<quint16>(port), m_peers.admitPeer);
        CorvaneConnection* const opened = co_await std::move(connecting);
        // Guarded before the next wait: a dispose meanwhile deletes the connection. Named, as a
        // QPointer made from the raw pointer inside an awaited call is destroyed twice.
        const QPointer<CorvaneConnection> connection = opened;
        const CorvaneHandshake peer = *connection->remoteHandshake();
        CorvaneDiscoveredDevice seen{peer.deviceId, peer.deviceName, host, port, nowUtc()};
        // Remembered before the sync, so a peer that was admitted is recorded with the host and
        // port that reached it even if the sync then fails.
        co_await m_peers.discovery.remember(std::move(seen));
        if (!connection)
            throw StateError("Connection closed");
        CorvaneSync sync(m_peers.dataSource, m_peers.ownerId);
        co_await sync.sync(connection);
    } catch (...) {
        failure = std::current_exception();
    }
    _setSyncStatus(CorvaneSyncStatus::synced);
    if (m_client == client.get())
        m_client = nullptr;
    // Awaited here because a catch block cannot contain `co_await`; the stored failure is rethrown
    // after the connection is closed.
    co_await disconnectQuietly(*client);
    if (failure)
        std::rethrow_exception(failure);
}

void SyncScheduler::endPeerSync(const QString& reason) {
    if (m_client)
        m_client->abort(reason);
}

// Does nothing when no peer sync is under way.
QCoro::Task<> SyncScheduler::disconnectPeer() {
    if (const QPointer client = m_client)
        co_await disconnectQuietly(*client);
}

void SyncScheduler::logSyncFailure(const QString& host, int port,
                                   const std::exception_ptr& failure) {
    consoleLine(QStringLiteral("Corvane sync failed for %1:%2: %3")
                    .arg(host)
                    .arg(port)
                    .arg(describeFailure(failure)));
}

// Emits on changes only. A pass that reaches three devices emits six: `syncing` and `synced` for
// each.
void SyncScheduler::_setSyncStatus(CorvaneSyncStatus status) {
    // Disposal closes the feed: the peer sync it ends reports nothing.
    if (m_disposed || status == m_syncStatus)
        return;
    m_syncStatus = status;
    emit syncStatusChanged(status);
}

} // namespace corvane
