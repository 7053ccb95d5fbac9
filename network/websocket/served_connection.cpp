/*
 * Serves one peer connection from handshake to close. Once the handshake settles, an admission
 * callback decides whether the peer is served; requests arriving meanwhile wait in a queue. After
 * admission _next takes them out in order, one at a time, and is called again after a new request,
 * a finished answer or traffic on the transport. The coroutines hold QPointers and recheck them
 * after each wait, because the connection, and this object as its child, may be gone by then.
 */
#include "network/websocket/served_connection.h"

#include "common/async.h"
#include "network/websocket/qt_web_socket_transport.h"

#include <QWebSocket>

namespace corvane {

ServedConnection::ServedConnection(CorvaneConnection* connection, QtWebSocketTransport* transport,
                                   const ServerLimits& limits, Answer answer, Admission admission)
    : QObject(connection)
    , m_connection(connection)
    , m_transport(transport)
    , m_limits(limits)
    , m_answer(std::move(answer))
    , m_admission(std::move(admission)) {
    m_handshakeTimer.setSingleShot(true);
    connect(&m_handshakeTimer, &QTimer::timeout, this, [this] {
        if (m_connection && !m_connection->isSettled())
            m_connection->abort(QStringLiteral("The peer sent no handshake in time"));
    });
    m_handshakeTimer.start(limits.handshakeTimeout);

    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        // Fires when the transport has reported no activity for a whole idleTimeout, as each
        // report restarts the timer.
        if (m_connection)
            m_connection->abort(CorvaneConnection::silenceFailure(m_limits.idleTimeout));
    });
    m_idleTimer.start(limits.idleTimeout);
    // Bytes either way keep the connection alive; bytes taken by the peer also make room for
    // the next answer.
    connect(transport, &MessageTransport::activity, this, [this] {
        m_idleTimer.start(m_limits.idleTimeout);
        _next();
    });
    connect(connection, &CorvaneConnection::settled, this, &ServedConnection::_afterHandshake);
    connect(connection, &CorvaneConnection::requestReceived, this, &ServedConnection::_enqueue);
}

void ServedConnection::_afterHandshake() {
    m_handshakeTimer.stop();
    startDetached(_admit(this), QStringLiteral("Corvane peer admission failed"));
}

void ServedConnection::_enqueue(const CorvaneRequest& request) {
    // Before the admission only a few small requests may wait.
    const std::size_t bound =
        m_admitted ? m_limits.maxWaitingRequests
                   : std::min(m_limits.maxWaitingRequests, m_limits.maxWaitingBeforeAdmission);
    // The request being answered has left the queue and does not count. With limits of 100 waiting
    // and 4 before admission, a fifth request before admission aborts the connection.
    if (m_waiting.size() >= bound) {
        if (m_connection)
            m_connection->abort(QStringLiteral("The peer sent too many requests at once"));
        return;
    }
    m_waiting.push_back(request);
    _next();
}

void ServedConnection::_next() {
    // Callers need not check anything first: a call at the wrong moment does nothing, and a later
    // event calls again.
    if (!m_admitted || m_answering || m_waiting.empty() || !m_connection || !m_transport)
        return;
    // A slow peer holds back the next answer, so output does not pile up. Activity on the
    // transport retries once bytes have drained.
    if (m_transport->pendingOutput() > m_limits.outputBound)
        return;
    CorvaneRequest request = std::move(m_waiting.front());
    m_waiting.pop_front();
    // Set before the coroutine starts: a QCoro task runs at once and may finish inside this call,
    // clearing the flag again.
    m_answering = true;
    startDetached(_answerOne(this, std::move(request)), QStringLiteral("Corvane request failed"));
}

QCoro::Task<> ServedConnection::_answerOne(QPointer<ServedConnection> self,
                                           CorvaneRequest request) {
    QPointer<CorvaneConnection> connection = self->m_connection;
    // Copied into the coroutine, so the callback outlives this object while its answer is awaited.
    Answer answer = self->m_answer;
    std::exception_ptr failure;
    try {
        co_await answer(connection, std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    // The queue moves on before the failure is rethrown, so one failed request does not block
    // those behind it.
    if (self) {
        self->m_answering = false;
        self->_next();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ServedConnection::_admit(QPointer<ServedConnection> self) {
    Admission admission = self->m_admission;
    QPointer<CorvaneConnection> connection = self->m_connection;
    // Empty means admitted; a text is the reason for refusal.
    std::optional<QString> refusal;
    try {
        refusal = co_await admission(connection);
    } catch (const std::exception& error) {
        // Whatever could not be decided is not served.
        refusal = QString::fromUtf8(error.what());
    }
    if (!self || !connection || connection->isClosed())
        co_return;
    if (refusal) {
        self->_refuse(*refusal);
        co_return;
    }
    // A first-version peer may send what it needs, and learns who this device is only now.
    if (!connection->isProven())
        connection->admitUnproven();
    // Sent before m_admitted is set and _next runs, so the handshake answer precedes responses to
    // queued requests.
    connection->sendAnswer();
    self->m_admitted = true;
    self->_next();
}

void ServedConnection::_refuse(const QString& refusal) {
    // The queue is emptied first, then each waiting request gets the refusal under its own id
    // before the connection closes.
    const auto waiting = std::exchange(m_waiting, {});
    try {
        for (const auto& request : waiting)
            m_connection->sendResponse(CorvaneResponse::failure(request.requestId, refusal));
    } catch (const CorvaneError&) {
        // Gone already.
    }
    startDetached(m_connection->close(), QStringLiteral("Corvane connection failed to close"));
}

} // namespace corvane
