/*
 * Turns the raw bytes of an HTTP request into one of four verdicts without keeping state between
 * calls, so a caller can pass the growing buffer again after each arrival. The head is cut at its
 * blank line and split into request line and headers; the path is judged first and the upgrade
 * headers after it.
 */
#include "network/websocket/http_request_head.h"

#include <QByteArray>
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
    // Trimming drops the '\r' left by splitting at '\n'. A request line without exactly three
    // parts leaves path empty, which later ends as notFound.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() == 3) {
        request.method = first[0];
        const QByteArray target = first[1];
        const qsizetype query = target.indexOf('?');
        // "/ws?x=1" gives "/ws".
        request.path = query < 0 ? target : target.left(query);
        request.version = first[2];
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or with nothing before it, are skipped rather than refused.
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
    // Exactly one token is required, so "13, 8" or a repeated header is refused.
    const QList<QByteArray> version = tokens(request, "sec-websocket-version");
    const QList<QByteArray> key = tokens(request, "sec-websocket-key");
    // The tokens were lower-cased, which changes the decoded key bytes but not their number. Just
    // the length is checked here: 24 characters ending in "==" decode to 16 bytes.
    return version.size() == 1 && version.first() == "13" && key.size() == 1 &&
           QByteArray::fromBase64(key.first()).size() == 16;
}

} // namespace

HttpHeadDecision decideRequestHead(QByteArrayView received, qsizetype maxHeadSize) {
    const qsizetype end = received.indexOf(QByteArrayView("\r\n\r\n"));
    // The size counts only while the blank line is missing: with a limit of 65536, 65536 bytes
    // still wait and 65537 are refused.
    if (end < 0)
        return received.size() > maxHeadSize ? HttpHeadDecision::badRequest
                                             : HttpHeadDecision::incomplete;
    const RequestHead request = parseHead(received.first(end).toByteArray());
    // The path comes before the method: a POST to "/other" is notFound, a POST to "/ws" is
    // badRequest.
    if (request.path != "/ws")
        return HttpHeadDecision::notFound;
    return isWebSocketUpgrade(request) ? HttpHeadDecision::upgrade : HttpHeadDecision::badRequest;
}

} // namespace corvane
