#include "network/websocket/http_request_gate.h"

#include <QList>

namespace corvane {

namespace {

struct RequestHead {
    QByteArray method;
    QByteArray path;
    QByteArray version;
    QList<std::pair<QByteArray, QByteArray>> headers; // names in lower case
};

RequestHead parseHead(const QByteArray& head) {
    RequestHead request;
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() == 3) {
        request.method = first[0];
        const QByteArray target = first[1];
        const qsizetype query = target.indexOf('?');
        request.path = query < 0 ? target : target.left(query);
        request.version = first[2];
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append(
                {line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    return request;
}

// Every comma-separated token of every header `name`, in lower case.
QList<QByteArray> tokens(const RequestHead& request, const QByteArray& name) {
    QList<QByteArray> values;
    for (const auto& [key, value] : request.headers)
        if (key == name)
            for (const auto& token : value.split(','))
                values.append(token.trimmed().toLower());
    return values;
}

bool isWebSocketUpgrade(const RequestHead& request) {
    if (request.method != "GET" || request.version != "HTTP/1.1")
        return false;
    if (!tokens(request, "connection").contains("upgrade") ||
        !tokens(request, "upgrade").contains("websocket"))
        return false;
    const QList<QByteArray> version = tokens(request, "sec-websocket-version");
    const QList<QByteArray> key = tokens(request, "sec-websocket-key");
    return version.size() == 1 && version.first() == "13" && key.size() == 1 &&
           QByteArray::fromBase64(key.first()).size() == 16;
}

} // namespace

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
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > maxHeadSize)
            _answer("400 Bad Request");
        return;
    }
    const RequestHead request = parseHead(head.left(end));
    if (request.path != "/ws") {
        _answer("404 Not Found");
        return;
    }
    if (!isWebSocketUpgrade(request)) {
        _answer("400 Bad Request");
        return;
    }
    m_decided = true;
    m_timer.stop();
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
