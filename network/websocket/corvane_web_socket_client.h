#pragma once

#include "network/protocol/corvane_connection.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

namespace corvane {

// Opens one connection to a peer's server, greets it and waits for the peer's handshake (and,
// on the private channel, its proof). `connect` does not judge the peer; `connectTrusted` asks
// the caller's admission first, and meets an admitted first-version server in the clear.
// A peer that falls silent cannot hold it: opening, the handshake and every request fail once
// nothing has come from (or been taken by) the peer for the silence limit, and the socket keeps
// TCP keep-alive on.
class CorvaneWebSocketClient : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds defaultSilenceLimit{30};

    // Whether a settled peer is synced with: nothing, or why not.
    using Admission = std::function<QCoro::Task<std::optional<QString>>(
        CorvaneHandshake peer, bool proven, QString address)>;

    CorvaneWebSocketClient(QString deviceId, QString deviceName, QString ownerId,
                           QObject* parent = nullptr);
    ~CorvaneWebSocketClient() override;

    // For the connections opened from now on.
    void setSilenceLimit(std::chrono::milliseconds limit) { m_silenceLimit = limit; }
    // What this side's handshake lists; every supported one unless set (tests play a
    // first-version peer with none).
    void setCapabilities(QStringList capabilities) { m_capabilities = std::move(capabilities); }
    // The owner's key, with which this side offers the private channel; none offers nothing.
    void setOwnerKey(std::shared_ptr<const OwnerKey> key) { m_ownerKey = std::move(key); }

    // The connection to "ws://host:port/ws" once the peer's handshake has been read; the
    // current one when still connected. The client owns it. `inTheClear` sends the first
    // version's handshake even with the owner's key set.
    QCoro::Task<CorvaneConnection*> connect(QString host, quint16 port, bool inTheClear = false);
    // `connect`, then `admit` decides on the settled peer: a refusal is raised as a StateError
    // and nothing is asked of the peer. A server that answered the private handshake in the
    // clear could not read it (a first-version device): once admitted, it is met again on a new
    // connection in the clear, which must name the same device. A peer admitted without proof
    // may then send messages of any size.
    QCoro::Task<CorvaneConnection*> connectTrusted(QString host, quint16 port, Admission admit);
    QCoro::Task<> disconnect();
    // Ends the connection at once, also while it opens: every wait on it fails with StateError
    // `reason`.
    void abort(const QString& reason);
    bool isConnected() const { return m_connection && !m_connection->isClosed(); }
    CorvaneConnection* connection() const { return m_connection; }

private:
    QString m_deviceId;
    QString m_deviceName;
    QString m_ownerId;
    std::chrono::milliseconds m_silenceLimit = defaultSilenceLimit;
    QStringList m_capabilities = CorvaneHandshake::supportedCapabilities();
    std::shared_ptr<const OwnerKey> m_ownerKey;
    QPointer<CorvaneConnection> m_connection;
    // While the socket opens.
    QPointer<CorvaneConnection> m_opening;
    std::optional<Completion<bool>> m_opened;
};

} // namespace corvane
