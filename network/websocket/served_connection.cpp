#include "network/websocket/served_connection.h"

#include "common/async.h"
#include "network/websocket/qt_web_socket_transport.h"

#include <QWebSocket>

namespace corvane {

ServedConnection::ServedConnection(CorvaneConnection* connection, QtWebSocketTransport* transport,
                                   const CorvaneServerLimits& limits, Answer answer)
    : QObject(connection)
    , m_connection(connection)
    , m_transport(transport)
    , m_limits(limits)
    , m_answer(std::move(answer)) {
    transport->setIncomingMessageLimit(limits.handshakeMessageLimit);

    m_handshakeTimer.setSingleShot(true);
    connect(&m_handshakeTimer, &QTimer::timeout, this, [this] {
        if (m_connection && !m_connection->remoteHandshake())
            m_connection->abort(QStringLiteral("The peer sent no handshake in time"));
    });
    m_handshakeTimer.start(limits.handshakeTimeout);

    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        if (m_connection)
            m_connection->abort(CorvaneConnection::silenceFailure(m_limits.idleTimeout));
    });
    m_idleTimer.start(limits.idleTimeout);
    // Bytes either way keep the connection alive; bytes taken by the peer also make room for
    // the next answer.
    connect(transport, &CorvaneTransport::activity, this, [this] {
        m_idleTimer.start(m_limits.idleTimeout);
        _next();
    });
    // Connected after the connection's own handler: the handshake is read when this runs.
    connect(transport, &CorvaneTransport::textReceived, this, &ServedConnection::_afterMessage);
    connect(connection, &CorvaneConnection::requestReceived, this, &ServedConnection::_enqueue);
}

void ServedConnection::_afterMessage() {
    if (m_handshakeSettled || !m_connection || !m_connection->remoteHandshake())
        return;
    m_handshakeSettled = true;
    m_handshakeTimer.stop();
    if (m_transport)
        m_transport->setIncomingMessageLimit(QWebSocket::maxIncomingMessageSize());
}

void ServedConnection::_enqueue(const CorvaneRequest& request) {
    if (m_waiting.size() >= m_limits.maxWaitingRequests) {
        if (m_connection)
            m_connection->abort(QStringLiteral("The peer sent too many requests at once"));
        return;
    }
    m_waiting.push_back(request);
    _next();
}

void ServedConnection::_next() {
    if (m_answering || m_waiting.empty() || !m_connection || !m_transport)
        return;
    if (m_transport->pendingOutput() > m_limits.outputBound)
        return;
    CorvaneRequest request = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_answering = true;
    startDetached(_answerOne(this, std::move(request)), QStringLiteral("Corvane request failed"));
}

QCoro::Task<> ServedConnection::_answerOne(QPointer<ServedConnection> self,
                                           CorvaneRequest request) {
    QPointer<CorvaneConnection> connection = self->m_connection;
    Answer answer = self->m_answer;
    std::exception_ptr failure;
    try {
        co_await answer(connection, std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        self->m_answering = false;
        self->_next();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace corvane
