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
// under a bound, so a peer that never reads cannot grow this process. A child of the connection.
class ServedConnection : public QObject {
    Q_OBJECT

public:
    using Answer = std::function<QCoro::Task<>(QPointer<CorvaneConnection>, CorvaneRequest)>;
    // Once the handshake is settled: nothing, or the error that every request then gets.
    using Admission =
        std::function<QCoro::Task<std::optional<QString>>(QPointer<CorvaneConnection>)>;

    ServedConnection(CorvaneConnection* connection, QtWebSocketTransport* transport,
                     const ServerLimits& limits, Answer answer, Admission admission = {});

private:
    // The handshake (and on the private channel the peer's proof) is settled.
    void _afterHandshake();
    void _enqueue(const CorvaneRequest& request);
    void _next();
    static QCoro::Task<> _answerOne(QPointer<ServedConnection> self, CorvaneRequest request);
    static QCoro::Task<> _admit(QPointer<ServedConnection> self);

    QPointer<CorvaneConnection> m_connection;
    QPointer<QtWebSocketTransport> m_transport;
    ServerLimits m_limits;
    Answer m_answer;
    Admission m_admission;
    // Requests wait while the admission runs; a refusal answers them all.
    bool m_admitting = false;
    std::optional<QString> m_refusal;
    QTimer m_handshakeTimer;
    QTimer m_idleTimer;
    std::deque<CorvaneRequest> m_waiting;
    bool m_answering = false;
};

} // namespace corvane
