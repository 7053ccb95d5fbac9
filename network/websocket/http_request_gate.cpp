/*
 * Holds a fresh TCP connection until its request head can be judged, then hands the socket on or
 * writes a short error reply and hangs up. Incoming data, the timer and a disconnect compete for
 * the outcome, and m_decided lets the first one win. After an upgrade the gate lets go of the
 * socket; otherwise it deletes it along with itself.
 */
#include "network/websocket/http_request_gate.h"

#include "network/websocket/http_request_head.h"

namespace corvane {

HttpRequestGate::HttpRequestGate(QTcpSocket* socket, std::chrono::milliseconds timeout,
                                 QObject* parent)
    : QObject(parent)
    , m_socket(socket) {
    connect(socket, &QTcpSocket::readyRead, this, &HttpRequestGate::_check);
    connect(socket, &QTcpSocket::disconnected, this, &HttpRequestGate::_finish);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { _answer("408 Request Timeout"); });
    m_timer.start(timeout);
    _check();
}

void HttpRequestGate::_check() {
    if (m_decided || !m_socket)
        return;
    // Peeked, not read: a valid upgrade leaves the request for the WebSocket layer.
    const QByteArray head = m_socket->peek(maxHeadSize + 4);
    // The four extra peeked bytes leave room for the blank line after a head of 65536 bytes.
    switch (decideRequestHead(head, maxHeadSize)) {
    case HttpHeadDecision::incomplete:
        return;
    case HttpHeadDecision::notFound:
        _answer("404 Not Found");
        return;
    case HttpHeadDecision::badRequest:
        _answer("400 Bad Request");
        return;
    case HttpHeadDecision::upgrade:
        break;
    }
    m_decided = true;
    m_timer.stop();
    // Must come before the emit: a later disconnect would otherwise reach _finish and delete a
    // socket that has been handed over.
    disconnect(m_socket, nullptr, this, nullptr);
    emit upgradeRequested(m_socket);
    deleteLater();
}

void HttpRequestGate::_answer(const char* status) {
    if (m_decided || !m_socket)
        return;
    m_decided = true;
    m_timer.stop();
    m_socket->write(QByteArray("HTTP/1.1 ") + status +
                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // Closes once the answer is written; the socket is gone when the peer has it.
    m_socket->disconnectFromHost();
    // An unconnected socket may send no further disconnected signal, so cleanup runs here. Running
    // _finish twice does no harm, as repeated deleteLater calls delete once.
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        _finish();
}

void HttpRequestGate::_finish() {
    if (m_socket)
        m_socket->deleteLater();
    m_decided = true;
    deleteLater();
}

} // namespace corvane
