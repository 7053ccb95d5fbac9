#pragma once

#include "app/runtime/app_lifecycle_state.h"
#include "app/runtime/corvane_runtime_environment.h"
#include "app/runtime/corvane_sync_status.h"
#include "app/settings/device_settings.h"
#include "common/async_mutex.h"
#include "common/pending_work.h"
#include "corvane_crypto/src/device/corvane_device.h"
#include "corvane_crypto/src/identity/corvane_identity.h"
#include "corvane_crypto/src/vault_model/corvane_vault_info.h"
#include "corvane_crypto/src/vault_store/corvane_vault_store.h"
#include "data/storage/attachment_storage.h"
#include "data/stores/attachment_store.h"
#include "data/stores/card_store.h"
#include "network/discovery/known_devices/corvane_known_device_store.h"
#include "network/discovery/seen_devices/seen_device_store.h"
#include "network/discovery/service/corvane_discovery_service.h"
#include "network/sync/corvane_vault_sync_data_source.h"
#include "services/card_service/corvane_card_service.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QTimer;

namespace corvane {

class CorvaneBroadcastResponder;
class CorvaneMdnsAdvertiser;
class CorvaneSyncNotifier;
class CorvaneWebSocketClient;
class CorvaneWebSocketServer;

// Everything that works on an open identity's data: built in a fixed order by `create`, handed
// out by the getters, taken down by `dispose`. Also runs the LAN services, the periodic sync
// passes and the peer syncs, one at a time.
//
// Held by shared pointer: every running operation keeps the runtime alive until it ends, so a
// holder may drop it at any time after `dispose`.
class CorvaneRuntime : public QObject, public std::enable_shared_from_this<CorvaneRuntime> {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds syncPeriod{300};

    // An initialised, active runtime. When initialisation fails the half-built runtime is
    // disposed and the failure passed on.
    static QCoro::Task<std::shared_ptr<CorvaneRuntime>>
    create(CorvaneIdentity identity, CorvaneRuntimeEnvironment environment);
    ~CorvaneRuntime() override;

    // Only `create` can name the key: a runtime is always initialised and shared.
    class ConstructionKey {
        friend class CorvaneRuntime;
        ConstructionKey() = default;
    };
    CorvaneRuntime(ConstructionKey, CorvaneIdentity identity,
                   CorvaneRuntimeEnvironment environment);

    const CorvaneIdentity& identity() const { return m_identity; }
    // StateError "CorvaneRuntime has not been initialized." until built.
    const CorvaneDevice& device() const;
    CorvaneVaultStore& vaultStore() const;
    CardStore& cardStore() const;
    AttachmentStore& attachmentStore() const;
    AttachmentStorage& attachmentStorage() const;
    CorvaneCardService& cardService() const;
    CorvaneVaultSyncDataSource& dataSource() const;
    CorvaneDiscoveryService& discovery() const;
    SeenDeviceStore& seenDevices() const;
    DeviceSettings& settings() const;

    bool isActive() const { return m_active; }
    bool isDisposed() const { return m_disposed; }

    QCoro::Task<CorvaneVaultInfo> createVault(QString name);
    // Stops everything this runtime started; a second call returns at once.
    QCoro::Task<> dispose();
    // Erases the vaults, cards, attachments, known and seen devices and the identity, then
    // disposes. The device identity, its settings and the (empty) database stay.
    QCoro::Task<> clearLocalData();
    // Waits until no sync pass and no peer sync runs; for a clean end after `dispose`.
    QCoro::Task<> settle();

    // The reaction to a lifecycle change: `resumed` starts the LAN services, the scheduler and
    // the notifier, `paused` stops them and ends a running peer sync, the others change nothing.
    void handleLifecycleState(AppLifecycleState state);
    // What the bootstrap does once the runtime exists: start as on `resumed` when the
    // application is in the foreground or reports no state yet.
    void startForeground(std::optional<AppLifecycleState> state);

    // LAN services and synchronisation.
    QCoro::Task<> startLanServer();
    QCoro::Task<> stopLanServer();
    QCoro::Task<> startNotify();
    QCoro::Task<> stopNotify();
    QCoro::Task<> startSyncScheduler();
    QCoro::Task<> stopSyncScheduler();
    // StateError "Corvane runtime is not active." when not usable.
    QCoro::Task<> syncNow();
    QCoro::Task<> syncWithPeer(QString host, int port);
    QCoro::Task<> requestSync();
    QCoro::Task<QList<CorvaneDiscoveredDevice>> scanDevices();
    QCoro::Task<QList<CorvaneKnownDevice>> getKnownDevices();
    CorvaneSyncStatus syncStatus() const { return m_syncStatus; }
    // The port the LAN server listens on, when it runs.
    std::optional<quint16> lanServerPort() const;
    // Requests of peers being answered now.
    std::size_t requestsInFlight() const { return m_servedRequests.running(); }

signals:
    // The sync status feed: every change, until disposal closes it.
    void syncStatusChanged(corvane::CorvaneSyncStatus status);
    // The LAN server listens on `port` (the advertiser and responder may still be starting).
    void lanServerStarted(quint16 port);
    // A peer's connection changed the seen-device list.
    void seenDevicesChanged();
    // A device that has not proved it holds the owner's key was served.
    void unverifiedDeviceServed(const QString& deviceId, const QString& deviceName);

private:
    struct RunningPass;

    bool _usable() const { return m_active && !m_disposed; }
    QCoro::Task<> _initialize();
    QCoro::Task<> _startLanServer();
    QCoro::Task<> _runScheduledSync();
    // Waits for the running pass (its scan stores the devices it saw when it ends) and for the
    // requests still being answered (they store what peers sent).
    QCoro::Task<> _awaitLanWriters();
    QCoro::Task<> _runSyncPass();
    QCoro::Task<> _performSyncPass();
    QCoro::Task<> _syncWithPeerInternal(QString host, int port);
    // The owner's signing key for the private channel, derived once.
    std::shared_ptr<const OwnerKey> _ownerKey();
    // Whether a peer of this owner is synced with, as server or as client: nothing, or why
    // not (verified devices only, or a verified device that now comes without proof). Records
    // the peer as seen.
    QCoro::Task<std::optional<QString>> _admitPeer(CorvaneHandshake peer, bool proven);
    // Ends the running peer sync's connection at once; the sync fails with `reason` and the
    // queue moves on.
    void _endPeerSync(const QString& reason);
    void _setSyncStatus(CorvaneSyncStatus status);
    // "Corvane sync failed for <host>:<port>: <error>"
    static void _logSyncFailure(const QString& host, int port, const std::exception_ptr& failure);
    void _closeSyncStatusFeed() { m_syncStatusFeedClosed = true; }

    CorvaneIdentity m_identity;
    CorvaneRuntimeEnvironment m_environment;

    std::optional<CorvaneDevice> m_device;
    std::unique_ptr<CorvaneVaultStore> m_vaultStore;
    std::unique_ptr<CardStore> m_cardStore;
    std::unique_ptr<AttachmentStore> m_attachmentStore;
    std::unique_ptr<AttachmentStorage> m_attachmentStorage;
    std::unique_ptr<CorvaneCardService> m_cardService;
    std::unique_ptr<CorvaneVaultSyncDataSource> m_dataSource;
    std::shared_ptr<CorvaneKnownDeviceStore> m_knownDevices;
    std::shared_ptr<const OwnerKey> m_ownerKey;
    std::shared_ptr<SeenDeviceStore> m_seenDevices;
    std::shared_ptr<DeviceSettings> m_settings;
    std::unique_ptr<CorvaneDiscoveryService> m_discovery;
    std::unique_ptr<CorvaneSyncNotifier> m_notifier;

    // While the LAN server runs.
    std::unique_ptr<CorvaneWebSocketServer> m_server;
    std::unique_ptr<CorvaneMdnsAdvertiser> m_advertiser;
    std::unique_ptr<CorvaneBroadcastResponder> m_responder;
    // Requests of peers being answered: a reset waits for them before it erases.
    PendingWork m_servedRequests;
    // Counts the LAN server's stops: a start that awaited across one leaves nothing running.
    quint64 m_lanStops = 0;
    // The client of the peer sync that runs, if any.
    QPointer<CorvaneWebSocketClient> m_client;

    CorvaneSyncStatus m_syncStatus = CorvaneSyncStatus::idle;
    bool m_syncStatusFeedClosed = false;
    std::unique_ptr<QTimer> m_schedulerTimer;
    bool m_schedulerRunning = false;
    // Peer syncs hold it in call order, so they never overlap.
    AsyncMutex m_peerSyncQueue;
    std::shared_ptr<RunningPass> m_runningPass;
    bool m_active = false;
    bool m_disposed = false;
};

} // namespace corvane
