#pragma once

#include "app/runtime/app_lifecycle_state.h"
#include "app/runtime/corvane_sync_status.h"
#include "app/runtime/lan_service.h"
#include "app/runtime/runtime_environment.h"
#include "app/runtime/sync_scheduler.h"
#include "app/settings/device_settings.h"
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

#include <memory>
#include <optional>

namespace corvane {

// Everything that works on an open identity's data: built in a fixed order by `create`, handed
// out by the getters, taken down by `dispose`. Its `LanService` runs the LAN services, its
// `SyncScheduler` the periodic sync passes and the peer syncs, one at a time; the runtime
// starts and stops both with the application's lifecycle.
//
// Held by shared pointer: every running operation keeps the runtime alive until it ends, so a
// holder may drop it at any time after `dispose`.
class CorvaneRuntime : public QObject, public std::enable_shared_from_this<CorvaneRuntime> {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds syncPeriod = SyncScheduler::period;

    // An initialised, active runtime. When initialisation fails the half-built runtime is
    // disposed and the failure passed on.
    static QCoro::Task<std::shared_ptr<CorvaneRuntime>> create(CorvaneIdentity identity,
                                                               RuntimeEnvironment environment);
    ~CorvaneRuntime() override;

    // Only `create` can name the key: a runtime is always initialised and shared.
    class ConstructionKey {
        friend class CorvaneRuntime;
        ConstructionKey() = default;
    };
    CorvaneRuntime(ConstructionKey, CorvaneIdentity identity, RuntimeEnvironment environment);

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
    LanService& lanService() const;
    SyncScheduler& syncScheduler() const;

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

    // LAN services and synchronisation, done by `lanService` and `syncScheduler`.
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
    CorvaneSyncStatus syncStatus() const;
    // The port the LAN server listens on, when it runs.
    std::optional<quint16> lanServerPort() const;
    // Requests of peers being answered now.
    std::size_t requestsInFlight() const;

signals:
    // The sync status feed: every change, until disposal closes it.
    void syncStatusChanged(corvane::CorvaneSyncStatus status);
    // The LAN server listens on `port` (the advertiser and responder may still be starting).
    void lanServerStarted(quint16 port);
    // A peer's connection changed the seen-device list.
    void seenDevicesChanged();
    // "Verified devices only" or the seen-device list was written in this process: where
    // first-version devices are synced with may have changed.
    void trustSettingsChanged();
    // A device that has not proved it holds the owner's key was served.
    void unverifiedDeviceServed(const QString& deviceId, const QString& deviceName);

private:
    QCoro::Task<> _initialize();
    // Whether a peer of this owner is synced with, as server or as client: nothing, or why
    // not (verified devices only, or a verified device that now comes without proof). Records
    // the peer as seen.
    QCoro::Task<std::optional<QString>> _admitPeer(CorvaneHandshake peer, bool proven,
                                                   QString address);

    CorvaneIdentity m_identity;
    RuntimeEnvironment m_environment;

    std::optional<CorvaneDevice> m_device;
    std::unique_ptr<CorvaneVaultStore> m_vaultStore;
    std::unique_ptr<CardStore> m_cardStore;
    std::unique_ptr<AttachmentStore> m_attachmentStore;
    std::unique_ptr<AttachmentStorage> m_attachmentStorage;
    std::unique_ptr<CorvaneCardService> m_cardService;
    std::unique_ptr<CorvaneVaultSyncDataSource> m_dataSource;
    std::shared_ptr<CorvaneKnownDeviceStore> m_knownDevices;
    std::shared_ptr<SeenDeviceStore> m_seenDevices;
    std::shared_ptr<DeviceSettings> m_settings;
    std::unique_ptr<CorvaneDiscoveryService> m_discovery;
    // They borrow the services above, so they go first.
    std::unique_ptr<LanService> m_lanService;
    std::unique_ptr<SyncScheduler> m_syncScheduler;
    bool m_active = false;
    bool m_disposed = false;
};

} // namespace corvane
