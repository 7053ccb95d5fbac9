#pragma once

#include "network/discovery/known_devices/corvane_known_device.h"
#include "network/discovery/seen_devices/first_version_peers.h"

#include <QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>

class QUdpSocket;

namespace corvane {

struct OwnerKey;

// Where the notifier listens and sends. Fixed for the product; tests pass loopback ones (a group
// that is not a multicast address is sent to but not joined).
struct SyncNotifierEndpoints {
    QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4);
    quint16 port = 39873;
    QHostAddress group = QHostAddress(QStringLiteral("239.255.71.1"));
    // The WebSocket port a notifying peer is synced at.
    quint16 peerPort = 39871;
};

// Tells the owner's other devices that something changed (multicast to 239.255.71.1:39873 and
// a datagram to each known device), and, while started, asks for a sync with any device of the
// same owner that says so, at most once per sender address every 2 seconds: notifications in
// between are answered by one more sync when the 2 seconds end.
//
// Devices of this version say so with a tag that only holders of the owner key make or
// recognise; first-version devices name the owner id in the clear, which ties the owner's
// devices together, so that form goes only where they are synced with. Either form, replayed,
// only makes this device connect to the sender, which must then prove the owner key.
class CorvaneSyncNotifier : public QObject {
    Q_OBJECT

public:
    using Callback = std::function<QCoro::Task<void>(QString host, int port)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    using Endpoints = SyncNotifierEndpoints;

    static constexpr std::chrono::seconds minimumInterval{2};

    CorvaneSyncNotifier(QString ownerId, std::shared_ptr<const OwnerKey> ownerKey,
                        Callback callback, Endpoints endpoints = Endpoints(),
                        Clock clock = std::chrono::steady_clock::now, QObject* parent = nullptr);
    ~CorvaneSyncNotifier() override;

    // Binds the port and joins the group; StateError when either fails. A second start does
    // nothing.
    QCoro::Task<void> start();
    QCoro::Task<void> stop();
    bool isStarted() const { return m_socket != nullptr; }

    // Sends the tagged notification to the group, then to each known device with a numeric
    // host; the clear one as well to the group when `firstVersion` takes anyone, and to each
    // known device it takes. A failed send to the group stops none of the others; it is raised
    // after them.
    QCoro::Task<void> requestSync(QList<CorvaneKnownDevice> devices,
                                  FirstVersionPeers firstVersion);

    static constexpr qsizetype nonceSize = 32;
    // {"action":"requestSync","nonce":…,"tag":…}: 32 random bytes and their notification tag
    // under the owner key, each as 64 lower-case hex digits.
    static QByteArray taggedDatagram(const OwnerKey& ownerKey);
    // The same with a given nonce (tests, fuzz seeds).
    static QByteArray taggedDatagram(const OwnerKey& ownerKey, QByteArrayView nonce);
    // {"action":"requestSync","ownerId":…}: what first-version devices read.
    static QByteArray clearDatagram(const QString& ownerId);

private:
    void _receivePending();
    QCoro::Task<void> _handleDatagram(QByteArray data, QString sender);
    bool _isOwnersNotification(const QByteArray& data) const;
    void _syncWhenIntervalEnds(const QString& sender, std::chrono::steady_clock::duration wait);
    QCoro::Task<void> _sync(QString sender);

    QString m_ownerId;
    std::shared_ptr<const OwnerKey> m_ownerKey;
    Callback m_callback;
    Endpoints m_endpoints;
    Clock m_clock;
    std::unique_ptr<QUdpSocket> m_socket;
    // Sender address to the time its last notification was accepted; never pruned.
    QHash<QString, std::chrono::steady_clock::time_point> m_lastRequests;
    // Senders whose notifications within the interval wait for its end.
    QSet<QString> m_heldBack;
};

} // namespace corvane
