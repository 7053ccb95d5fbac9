/*
 * Builds, hands out and takes down the services that work on one open identity. `create`
 * constructs the object and runs `_initialize`, which makes the stores first, then discovery, then
 * the LAN service and the scheduler that borrow them. Callbacks given to other parts hold the
 * runtime weakly, while its member coroutines hold it strongly through `self` as long as they run.
 * LAN and sync calls are passed on to `lanService` or `syncScheduler`. `dispose` stops the parts
 * but keeps the objects, so references from the getters stay valid until the runtime is destroyed.
 */
#include "app/runtime/corvane_runtime.h"

#include "app/settings/first_version_peers.h"
#include "app/settings/peer_trust.h"
#include "common/async.h"
#include "common/errors.h"
#include "corvane_crypto/src/device/corvane_device_manager.h"
#include "corvane_crypto/src/identity/corvane_crypto.h"
#include "network/discovery/broadcast/corvane_broadcast_discovery.h"
#include "network/discovery/mdns/corvane_mdns_discovery.h"

namespace corvane {

namespace {

const char* const notInitialized = "CorvaneRuntime has not been initialized.";

// Works for the unique and the shared pointers alike. A null one throws instead of being
// dereferenced, which is what a caller meets when `_initialize` has not reached that part.
template <typename Pointer> auto& require(const Pointer& service) {
    if (!service)
        throw StateError(notInitialized);
    return *service;
}

// Runs `task`, dropping its failure: the steps of disposal that must not stop the others.
QCoro::Task<> ignoringFailure(QCoro::Task<> task) {
    // `task` is taken by value, so this coroutine's frame owns it until it ends. A failure of any
    // type stops here, and the awaiting caller sees a normal return.
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

// No service is made here: `_initialize` needs `shared_from_this`, which works only once a shared
// pointer owns the object.
CorvaneRuntime::CorvaneRuntime(ConstructionKey, CorvaneIdentity identity,
                               RuntimeEnvironment environment)
    : m_identity(std::move(identity))
    , m_environment(std::move(environment)) {}

// Members go in reverse order of declaration, so the data source and the card service also go
// before the stores they borrow. Nothing is stopped here, as a destructor cannot await; a runtime
// that was started has to be disposed first.
CorvaneRuntime::~CorvaneRuntime() = default;

QCoro::Task<std::shared_ptr<CorvaneRuntime>>
CorvaneRuntime::create(CorvaneIdentity identity, RuntimeEnvironment environment) {
    auto runtime = std::make_shared<CorvaneRuntime>(ConstructionKey(), std::move(identity),
                                                    std::move(environment));
    std::exception_ptr failure;
    try {
        co_await runtime->_initialize();
    } catch (...) {
        failure = std::current_exception();
    }
    // `co_await` is not allowed inside a catch handler, so the exception is kept and the disposal
    // runs after the handler has ended.
    if (failure) {
        co_await runtime->dispose();
        std::rethrow_exception(failure);
    }
    co_return runtime;
}

QCoro::Task<> CorvaneRuntime::_initialize() {
    if (m_disposed)
        throw StateError("CorvaneRuntime has already been disposed.");
    // Held in the coroutine's frame, so the object survives each wait below; the weak pointers for
    // the callbacks are made from it.
    const auto self = shared_from_this();
    const auto& environment = m_environment;
    CorvaneDeviceManager devices(environment.secretStore, environment.deviceInfo);
    // First, because the card service, discovery and the LAN parts take the device or its id. If
    // this fails, every service pointer is still null and `dispose` finds nothing to stop.
    m_device = co_await devices.create();

    // The order follows the borrowing: the card service and the data source get references to the
    // stores made above them, so moving one up would dereference a null pointer.
    m_vaultStore = std::make_unique<CorvaneVaultStore>(environment.secretStore);
    m_cardStore = std::make_unique<CardStore>(environment.database);
    m_attachmentStore = std::make_unique<AttachmentStore>(environment.database);
    m_attachmentStorage = std::make_unique<AttachmentStorage>(environment.documentsFolder);
    m_cardService = std::make_unique<CorvaneCardService>(*m_attachmentStore, *m_cardStore,
                                                         *m_attachmentStorage, *m_device);
    m_dataSource = std::make_unique<CorvaneVaultSyncDataSource>(
        m_identity, *m_vaultStore, *m_cardStore, *m_attachmentStore, *m_attachmentStorage);
    // Shared, unlike the card and vault stores: this store also goes to discovery and the
    // scheduler, and the seen devices and settings go to each `PeerTrust`.
    m_knownDevices =
        std::make_shared<CorvaneKnownDeviceStore>(m_identity.ownerId(), environment.secretStore);
    m_seenDevices =
        std::make_shared<SeenDeviceStore>(m_identity.ownerId(), environment.secretStore);
    m_settings = std::make_shared<DeviceSettings>(environment.secretStore);

    const auto& lan = environment.lan;
    std::vector<std::unique_ptr<CorvaneDiscoveryProvider>> providers;
    providers.push_back(std::make_unique<CorvaneMdnsDiscovery>(environment.dnsSd, m_device->id));
    providers.push_back(std::make_unique<CorvaneBroadcastDiscovery>(
        m_device->id, lan.scanDestination, lan.scanPort, lan.responderAddress));
    m_discovery = std::make_unique<CorvaneDiscoveryService>(m_device->id, m_knownDevices,
                                                            std::move(providers), lan.scanDuration);

    // The notifier and the server's admission must not keep the runtime alive, and may call
    // after it is gone.
    std::weak_ptr<CorvaneRuntime> weak = self;
    // The captures live in the lambda object, not in the coroutine's frame. `weak` is therefore
    // read before the first wait, and the local `runtime` then keeps the object alive until the
    // sync ends.
    auto syncWithNotifier = [weak](QString host, int port) -> QCoro::Task<void> {
        const auto runtime = weak.lock();
        if (!runtime)
            co_return;
        std::exception_ptr failure;
        try {
            co_await runtime->syncWithPeer(host, port);
        } catch (...) {
            failure = std::current_exception();
        }
        // Logged as in a pass: a notification that leads nowhere should not pass unseen.
        if (failure)
            SyncScheduler::logSyncFailure(host, port, failure);
    };
    // The result is the reason for a refusal; an empty optional admits the peer.
    PeerAdmission admitPeer = [weak](CorvaneHandshake peer, bool proven,
                                     QString address) -> QCoro::Task<std::optional<QString>> {
        const auto runtime = weak.lock();
        // Nothing is served or synced for a runtime that is gone.
        if (!runtime)
            co_return QStringLiteral("Connection closed");
        auto admission = runtime->_admitPeer(std::move(peer), proven, std::move(address));
        co_return co_await std::move(admission);
    };
    // The owner's signing key for the private channel is derived once for both sides.
    const PeerSyncContext peers{self,
                                *m_device,
                                m_identity.ownerId(),
                                std::make_shared<const OwnerKey>(m_identity.ownerKey()),
                                *m_dataSource,
                                *m_discovery,
                                std::move(admitPeer)};
    // The stores outlive the LAN service (members declared before it).
    auto readFirstVersionPeers = [settings = m_settings.get(), seenDevices = m_seenDevices.get()] {
        return firstVersionPeers(*settings, *seenDevices);
    };
    m_lanService = std::make_unique<LanService>(peers, environment, std::move(syncWithNotifier),
                                                std::move(readFirstVersionPeers));
    // Queued: the stores call back from inside their own operations.
    const auto trustChanged = [weak] {
        // The strong pointer is held only while the call is queued. Qt drops a queued call when
        // its receiver is destroyed first, so a late change does not reach a dead runtime.
        if (const auto runtime = weak.lock())
            QMetaObject::invokeMethod(runtime.get(), &CorvaneRuntime::trustSettingsChanged,
                                      Qt::QueuedConnection);
    };
    // Both sources lead to one signal, because `firstVersionPeers` works from the settings and the
    // seen devices together.
    m_settings->observeVerifiedOnly(trustChanged);
    m_seenDevices->observeChanges(trustChanged);
    // With the LAN service as the receiver, Qt ends the connection when that service is destroyed.
    connect(this, &CorvaneRuntime::trustSettingsChanged, m_lanService.get(),
            &LanService::refreshAnnouncement);
    m_syncScheduler = std::make_unique<SyncScheduler>(peers, m_knownDevices, lan);
    connect(m_lanService.get(), &LanService::serverStarted, this,
            &CorvaneRuntime::lanServerStarted);
    connect(m_syncScheduler.get(), &SyncScheduler::syncStatusChanged, this,
            &CorvaneRuntime::syncStatusChanged);
    // Last, so `isActive` is true only once all parts exist; an exception on the way leaves it
    // false.
    m_active = true;
}

const CorvaneDevice& CorvaneRuntime::device() const {
    if (!m_device)
        throw StateError(notInitialized);
    return *m_device;
}

// This and the getters below give mutable access from a const method, since the constness of a
// smart pointer does not extend to what it points to. They still work after `dispose`, which
// resets no pointer.
CorvaneVaultStore& CorvaneRuntime::vaultStore() const {
    return require(m_vaultStore);
}

CardStore& CorvaneRuntime::cardStore() const {
    return require(m_cardStore);
}

AttachmentStore& CorvaneRuntime::attachmentStore() const {
    return require(m_attachmentStore);
}

AttachmentStorage& CorvaneRuntime::attachmentStorage() const {
    return require(m_attachmentStorage);
}

CorvaneCardService& CorvaneRuntime::cardService() const {
    return require(m_cardService);
}

CorvaneVaultSyncDataSource& CorvaneRuntime::dataSource() const {
    return require(m_dataSource);
}

CorvaneDiscoveryService& CorvaneRuntime::discovery() const {
    return require(m_discovery);
}

SeenDeviceStore& CorvaneRuntime::seenDevices() const {
    return require(m_seenDevices);
}

DeviceSettings& CorvaneRuntime::settings() const {
    return require(m_settings);
}

LanService& CorvaneRuntime::lanService() const {
    return require(m_lanService);
}

SyncScheduler& CorvaneRuntime::syncScheduler() const {
    return require(m_syncScheduler);
}

// As this is a coroutine, a missing vault store shows as a failure of the returned task, not as an
// exception at the call.
QCoro::Task<CorvaneVaultInfo> CorvaneRuntime::createVault(QString name) {
    const auto self = shared_from_this();
    auto& vaults = vaultStore();
    co_return co_await vaults.create(std::move(name), m_identity.ownerId());
}

QCoro::Task<> CorvaneRuntime::dispose() {
    if (m_disposed)
        co_return;
    const auto self = shared_from_this();
    // Set before the first wait, so a second call made meanwhile returns at once, even though the
    // first may still be stopping parts.
    m_disposed = true;
    m_active = false;
    // Parts missing when the initialisation failed.
    if (m_syncScheduler)
        m_syncScheduler->dispose(QStringLiteral("Sync stopped: Corvane is shutting down"));
    if (m_lanService)
        co_await m_lanService->dispose();
    // Its failure is dropped so that the peer below is still disconnected.
    if (m_discovery)
        co_await ignoringFailure(m_discovery->dispose());
    if (m_syncScheduler)
        co_await m_syncScheduler->disconnectPeer();
}

QCoro::Task<> CorvaneRuntime::clearLocalData() {
    if (m_disposed)
        co_return;
    const auto self = shared_from_this();
    m_active = false;
    // Both getters throw when the parts were not built, which ends the call before anything is
    // erased.
    auto& lan = lanService();
    auto& scheduler = syncScheduler();
    lan.deactivate();
    scheduler.deactivate();
    co_await scheduler.stop();
    co_await lan.stop();
    // Comes before the waits below, which last until the running sync has ended.
    co_await scheduler.disconnectPeer();
    // Nothing may write after the erase: the running pass (its scan stores the devices it saw
    // when it ends), the requests still being answered (they store what peers sent) and every
    // peer sync queued so far.
    co_await scheduler.passFinished();
    co_await lan.requestsDrained();
    co_await scheduler.settle();

    // The identity is erased after all the data. If a step throws, the identity is still there and
    // `m_disposed` is still false, so the erase can be called again.
    co_await require(m_attachmentStorage).clearAll();
    co_await require(m_attachmentStore).clearAll();
    co_await require(m_cardStore).clearAll();
    co_await require(m_vaultStore).removeAll();
    // Not null here: `_initialize` makes it before the LAN service, and `lanService()` above has
    // already succeeded.
    co_await m_knownDevices->clear();
    co_await require(m_seenDevices).clear();
    CorvaneCrypto crypto(m_environment.secretStore);
    co_await crypto.initialize();
    co_await crypto.removeIdentity();
    // Last, because once `m_disposed` is set a repeated erase would return without doing anything.
    co_await dispose();
}

// Returns before the started tasks end, so a `resumed` soon after a `paused` can begin while the
// stops are still running.
void CorvaneRuntime::handleLifecycleState(AppLifecycleState state) {
    switch (state) {
    case AppLifecycleState::resumed:
        // The start and stop methods are not coroutines: when the parts were not built, their
        // StateError leaves this method directly instead of ending in the detached task.
        startDetached(startLanServer(), QStringLiteral("Unable to start synchronization"));
        startDetached(startSyncScheduler(), QStringLiteral("Corvane sync scheduler failed"));
        startDetached(startNotify(), QStringLiteral("Corvane change notifications failed"));
        break;
    case AppLifecycleState::paused:
        // A peer sync that waits on the network must not hold the queue while paused.
        syncScheduler().endPeerSync(QStringLiteral("Sync stopped: Corvane was paused"));
        startDetached(stopSyncScheduler(), QStringLiteral("Corvane sync scheduler failed"));
        startDetached(stopLanServer(), QStringLiteral("Corvane LAN server failed to stop"));
        startDetached(stopNotify(), QStringLiteral("Corvane change notifications failed"));
        break;
    // Listed instead of covered by a `default`, so that a compiler can point out a state added
    // later.
    case AppLifecycleState::inactive:
    case AppLifecycleState::hidden:
    case AppLifecycleState::detached:
        break;
    }
}

void CorvaneRuntime::startForeground(std::optional<AppLifecycleState> state) {
    if (!state || *state == AppLifecycleState::resumed)
        handleLifecycleState(AppLifecycleState::resumed);
}

QCoro::Task<std::optional<QString>> CorvaneRuntime::_admitPeer(CorvaneHandshake peer, bool proven,
                                                               QString address) {
    const auto self = shared_from_this();
    if (!m_seenDevices || !m_settings)
        co_return QStringLiteral("Connection closed");
    PeerTrust trust(m_identity.ownerId(), m_seenDevices, m_settings);
    // Copied before `peer` is moved into `admit`, because the signals below still need them.
    const QString deviceId = peer.deviceId;
    const QString deviceName = peer.deviceName;
    const bool ownDevice = peer.ownerId == m_identity.ownerId();
    // The signals wait for this to end, so a listener that reads the seen-device list finds the
    // peer recorded.
    auto admitting = trust.admit(std::move(peer), proven, std::move(address));
    const PeerTrust::Decision decision = co_await std::move(admitting);
    // A refused device of this owner is listed too, for the owner to allow.
    if (ownDevice)
        emit seenDevicesChanged();
    if (decision.firstUnverified)
        emit unverifiedDeviceServed(deviceId, deviceName);
    co_return decision.refusal;
}

QCoro::Task<QList<CorvaneDiscoveredDevice>> CorvaneRuntime::scanDevices() {
    const auto self = shared_from_this();
    // The local hides the method of the same name, hence `this->`.
    auto& discovery = this->discovery();
    co_return co_await discovery.scan();
}

QCoro::Task<QList<CorvaneKnownDevice>> CorvaneRuntime::getKnownDevices() {
    const auto self = shared_from_this();
    auto& discovery = this->discovery();
    co_return co_await discovery.getKnownDevices();
}

// What the parts do, under the names the callers know.

QCoro::Task<> CorvaneRuntime::startLanServer() {
    // Hands on the part's own task without a coroutine of its own, so a missing part throws at the
    // call. The other one-line methods below behave the same way.
    return lanService().start();
}

QCoro::Task<> CorvaneRuntime::stopLanServer() {
    return lanService().stop();
}

QCoro::Task<> CorvaneRuntime::startNotify() {
    return lanService().startNotify();
}

QCoro::Task<> CorvaneRuntime::stopNotify() {
    return lanService().stopNotify();
}

QCoro::Task<> CorvaneRuntime::requestSync() {
    return lanService().requestSync();
}

std::optional<quint16> CorvaneRuntime::lanServerPort() const {
    return lanService().serverPort();
}

std::size_t CorvaneRuntime::requestsInFlight() const {
    return lanService().requestsInFlight();
}

QCoro::Task<> CorvaneRuntime::startSyncScheduler() {
    return syncScheduler().start();
}

QCoro::Task<> CorvaneRuntime::stopSyncScheduler() {
    return syncScheduler().stop();
}

QCoro::Task<> CorvaneRuntime::syncNow() {
    return syncScheduler().syncNow();
}

QCoro::Task<> CorvaneRuntime::syncWithPeer(QString host, int port) {
    return syncScheduler().syncWithPeer(std::move(host), port);
}

// Still usable after `dispose`, which keeps the scheduler object.
QCoro::Task<> CorvaneRuntime::settle() {
    return syncScheduler().settle();
}

CorvaneSyncStatus CorvaneRuntime::syncStatus() const {
    return syncScheduler().syncStatus();
}

} // namespace corvane
