#pragma once

#include "app/runtime/corvane_sync_status.h"
#include "app/runtime/peer_sync_context.h"
#include "app/runtime/runtime_environment.h"
#include "common/async_mutex.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <exception>
#include <memory>

class QTimer;

namespace corvane {

class CorvaneKnownDeviceStore;
class CorvaneWebSocketClient;

// The sync passes (a scan, then a sync with each known device), run now or every `period`,
// and the syncs with one peer, one at a time, with the status they report.
//
// A part of the runtime, which owns it and the services it borrows: every running operation
// holds `owner` until it ends, as the runtime's own do.
class SyncScheduler : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds period{300};

    SyncScheduler(PeerSyncContext peers, std::shared_ptr<CorvaneKnownDeviceStore> knownDevices,
                  const LanEndpoints& lan);
    ~SyncScheduler() override;

    // A pass at once, then one every `period`; also drops devices not seen for 30 days.
    QCoro::Task<> start();
    QCoro::Task<> stop();
    // Runs a pass, or joins the running one and shares its failure. StateError "Corvane
    // runtime is not active." once deactivated.
    QCoro::Task<> syncNow();
    // Waits for every peer sync asked for before; nothing once deactivated.
    QCoro::Task<> syncWithPeer(QString host, int port);
    // Waits until no pass and no peer sync runs.
    QCoro::Task<> settle();
    // Waits for the running pass, its failure left to those who asked for it (its scan
    // stores the devices it saw when it ends).
    QCoro::Task<> passFinished();
    // Ends the running peer sync's connection at once; the sync fails with `reason` and the
    // queue moves on.
    void endPeerSync(const QString& reason);
    // Closes the running peer sync's connection and waits for that, its failure dropped.
    QCoro::Task<> disconnectPeer();
    CorvaneSyncStatus syncStatus() const { return m_syncStatus; }

    // No pass and no peer sync starts any more: a reset or disposal is under way.
    void deactivate() { m_active = false; }
    // Deactivates, stops the schedule, ends the running peer sync with `reason` and closes the
    // status feed (that sync reports nothing more).
    void dispose(const QString& reason);

    // "Corvane sync failed for <host>:<port>: <error>"
    static void logSyncFailure(const QString& host, int port, const std::exception_ptr& failure);

signals:
    // Every change, until disposal closes the feed.
    void syncStatusChanged(corvane::CorvaneSyncStatus status);

private:
    struct RunningPass;

    bool _usable() const { return m_active && !m_disposed; }
    void _stopTimer();
    QCoro::Task<> _runScheduledSync();
    QCoro::Task<> _runSyncPass();
    QCoro::Task<> _performSyncPass();
    QCoro::Task<> _syncWithPeerInternal(QString host, int port);
    void _setSyncStatus(CorvaneSyncStatus status);

    PeerSyncContext m_peers;
    std::shared_ptr<CorvaneKnownDeviceStore> m_knownDevices;
    LanEndpoints m_lan;

    // The client of the peer sync that runs, if any.
    QPointer<CorvaneWebSocketClient> m_client;
    CorvaneSyncStatus m_syncStatus = CorvaneSyncStatus::idle;
    std::unique_ptr<QTimer> m_timer;
    bool m_running = false;
    // Peer syncs hold it in call order, so they never overlap.
    AsyncMutex m_peerSyncQueue;
    std::shared_ptr<RunningPass> m_runningPass;
    bool m_active = true;
    bool m_disposed = false;
};

} // namespace corvane
