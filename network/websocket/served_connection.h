#pragma once

#include "network/protocol/corvane_connection.h"
#include "network/websocket/server_limits.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>

namespace corvane {

class QtWebSocketTransport;

// The server's hold on one peer's connection: the handshake (and on the private channel the
// proof) must come in time and be small, an idle connection is dropped, and requests are
// answered one after another, the next only while the answers still queued for the peer stay
// under a bound, so a peer that never reads cannot grow this process. Nothing is served until
// the admission has taken the settled handshake; a refused peer gets the refusal for what it
// asked and is then closed. A child of the connection.
class ServedConnection : public QObject {
    Q_OBJECT

public:
    using Answer = std::function<QCoro::Task<>(QPointer<CorvaneConnection>, CorvaneRequest)>;
    // Once the handshake is settled: nothing, or why the peer is refused.
    using Admission =
        std::function<QCoro::Task<std::optional<QString>>(QPointer<CorvaneConnection>)>;

    ServedConnection(CorvaneConnection* connection, QtWebSocketTransport* transport,
                     const ServerLimits& limits, Answer answer, Admission admission);

private:
    // The handshake (and on the private channel the peer's proof) is settled.
    void _afterHandshake();
    void _enqueue(const CorvaneRequest& request);
    void _next();
    // Answers what the refused peer asked, then closes it.
    void _refuse(const QString& refusal);
    static QCoro::Task<> _answerOne(QPointer<ServedConnection> self, CorvaneRequest request);
    static QCoro::Task<> _admit(QPointer<ServedConnection> self);

    QPointer<CorvaneConnection> m_connection;
    QPointer<QtWebSocketTransport> m_transport;
    ServerLimits m_limits;
    Answer m_answer;
    Admission m_admission;
    // Requests wait until the admission has taken the peer.
    bool m_admitted = false;
    QTimer m_handshakeTimer;
    QTimer m_idleTimer;
    std::deque<CorvaneRequest> m_waiting;
    bool m_answering = false;
};

} // namespace corvane
