#pragma once

#include "network/protocol/corvane_connection.h"
#include "network/websocket/corvane_server_limits.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>

namespace corvane {

class QtWebSocketTransport;

// The server's hold on one peer's connection: the handshake must come in time and be small,
// an idle connection is dropped, and requests are answered one after another, the next only
// while the answers still queued for the peer stay under a bound, so a peer that never reads
// cannot grow this process. A child of the connection.
class ServedConnection : public QObject {
    Q_OBJECT

public:
    using Answer = std::function<QCoro::Task<>(QPointer<CorvaneConnection>, CorvaneRequest)>;

    ServedConnection(CorvaneConnection* connection, QtWebSocketTransport* transport,
                     const CorvaneServerLimits& limits, Answer answer);

private:
    void _afterMessage();
    void _enqueue(const CorvaneRequest& request);
    void _next();
    static QCoro::Task<> _answerOne(QPointer<ServedConnection> self, CorvaneRequest request);

    QPointer<CorvaneConnection> m_connection;
    QPointer<QtWebSocketTransport> m_transport;
    CorvaneServerLimits m_limits;
    Answer m_answer;
    QTimer m_handshakeTimer;
    QTimer m_idleTimer;
    std::deque<CorvaneRequest> m_waiting;
    bool m_answering = false;
    bool m_handshakeSettled = false;
};

} // namespace corvane
