#pragma once

#include "app/runtime/peer_sync_context.h"
#include "app/runtime/runtime_environment.h"
#include "common/pending_work.h"
#include "network/discovery/notifier/corvane_sync_notifier.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class CorvaneBroadcastResponder;
class CorvaneMdnsAdvertiser;
class CorvaneWebSocketServer;

// This device on the LAN: the server that answers peers' requests, with its DNS-SD advertiser
// and broadcast responder, and the change notifier that listens for peers and tells them.
//
// The advertiser and the responder give the device's name only while first-version devices are
// synced with (they know a peer by it); otherwise nothing a listener reads names the device.
//
// A part of the runtime, which owns it and the services it borrows: every running operation
// holds `owner` until it ends, as the runtime's own do.
class LanService : public QObject {
    Q_OBJECT

public:
    // Reads where first-version devices are synced with; what cannot be read counts as nowhere.
    using FirstVersionPeersReader = std::function<QCoro::Task<FirstVersionPeers>()>;

    // Trust changed by another process (the command line) is seen at the latest this late.
    static constexpr std::chrono::seconds trustRecheckInterval{60};

    LanService(PeerSyncContext peers, const RuntimeEnvironment& environment,
               CorvaneSyncNotifier::Callback syncWithNotifier,
               FirstVersionPeersReader firstVersionPeers);
    ~LanService() override;

    // The server, then (when announced) the advertiser and the responder. Nothing when
    // deactivated or running; a stop while this awaits stops what it made afterwards.
    QCoro::Task<> start();
    QCoro::Task<> stop();
    // The notifier listens (or stops) without being waited for; nothing when deactivated.
    QCoro::Task<> startNotify();
    QCoro::Task<> stopNotify();
    // Tells the known devices that something changed.
    QCoro::Task<> requestSync();
    // Reads the trust settings again and gives or withdraws the name in what is announced;
    // calls that come while one runs make one more run.
    void refreshAnnouncement();

    // Whether the notifier listens for peers' change notifications.
    bool notifierListening() const { return m_notifier->isStarted(); }
    // The port the server listens on, when it runs.
    std::optional<quint16> serverPort() const;
    // Requests of peers being answered now.
    std::size_t requestsInFlight() const { return m_servedRequests.running(); }
    // Resumes once none is (they store what peers sent).
    PendingWork::Awaiter requestsDrained() { return m_servedRequests.drained(); }

    // Nothing starts and no peer is told any more: a reset or disposal is under way.
    void deactivate() { m_active = false; }
    // Deactivates and stops the notifier and the server; never fails.
    QCoro::Task<> dispose();

signals:
    // The server listens on `port` (the advertiser and responder may still be starting).
    void serverStarted(quint16 port);

private:
    QCoro::Task<> _refreshAnnouncement();
    std::optional<QString> _announcedName() const;

    PeerSyncContext m_peers;
    FirstVersionPeersReader m_firstVersionPeers;
    LanEndpoints m_lan;
    std::shared_ptr<DnsSd> m_dnsSd;
    std::unique_ptr<CorvaneSyncNotifier> m_notifier;

    // While the server runs.
    std::unique_ptr<CorvaneWebSocketServer> m_server;
    std::unique_ptr<CorvaneMdnsAdvertiser> m_advertiser;
    std::unique_ptr<CorvaneBroadcastResponder> m_responder;
    bool m_announcesName = false;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    QTimer m_trustRecheck;
    // Requests of peers being answered: a reset waits for them before it erases.
    PendingWork m_servedRequests;
    // Counts the stops: a start that awaited across one leaves nothing running.
    quint64 m_stops = 0;
    bool m_active = true;
};

} // namespace corvane
