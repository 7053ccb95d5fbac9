// The HTTP gate's decision on the first bytes of a new LAN connection: the gate peeks at most
// maxHeadSize + 4 bytes and decides on the head alone. The decision never throws; it waits only
// while no head has ended within the limit, bytes after the head never change it, and neither
// does the case of the header names.
#include "network/websocket/http_request_gate.h"
#include "network/websocket/http_request_head.h"
#include "tests/fuzz/fuzz_target.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QWebSocket>

using namespace corvane;
using namespace corvane::fuzz;

namespace {

constexpr qsizetype maxHeadSize = HttpRequestGate::maxHeadSize;

HttpHeadDecision decide(const QByteArray& received) {
    return decideRequestHead(received.left(maxHeadSize + 4), maxHeadSize);
}

// The head with every header name in upper case.
QByteArray namesUpperCase(const QByteArray& head) {
    QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            lines[i] = lines[i].left(colon).toUpper() + lines[i].mid(colon);
    }
    return lines.join('\n');
}

// The request head a QWebSocket client sends to `path`, as a loopback server receives it.
QByteArray clientHead(const QString& path) {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        fail("cannot listen on loopback");
    QWebSocket client;
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(server.serverPort()).arg(path)));
    QTcpSocket* connection = nullptr;
    QByteArray received;
    QDeadlineTimer deadline(10000);
    while (!received.contains("\r\n\r\n")) {
        if (deadline.hasExpired())
            fail("the WebSocket client sent no request");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!connection)
            connection = server.nextPendingConnection();
        if (connection)
            received += connection->readAll();
    }
    client.abort();
    return received;
}

} // namespace

CORVANE_FUZZ_TARGET(http_upgrade) {
    const QByteArray received(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    const HttpHeadDecision decision = decide(received);
    const qsizetype end = received.left(maxHeadSize + 4).indexOf("\r\n\r\n");
    check((decision == HttpHeadDecision::incomplete) == (end < 0 && received.size() <= maxHeadSize),
          "the gate waits although the head has ended or is too long");
    if (decision == HttpHeadDecision::incomplete)
        return;
    check(decide(received + "\r\n\r\nGET /ws HTTP/1.1\r\n\r\n") == decision,
          "bytes after the head change the decision");
    if (end < 0)
        return;
    const QByteArray head = received.left(end);
    check(decide(namesUpperCase(head) + "\r\n\r\n") == decision,
          "the case of header names changes the decision");
    if (decision == HttpHeadDecision::upgrade)
        check(head.trimmed().startsWith("GET /ws"), // the request line is read trimmed
              "an upgrade is granted to something other than GET /ws");
}

CORVANE_FUZZ_SEEDS(http_upgrade) {
    return {clientHead(QStringLiteral("/ws")), clientHead(QStringLiteral("/ws?device=1")),
            clientHead(QStringLiteral("/")), clientHead(QStringLiteral("/other/ws"))};
}
