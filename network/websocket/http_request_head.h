#pragma once

#include <QByteArrayView>

namespace corvane {

// What the HTTP gate answers to the bytes a new connection has sent so far.
enum class HttpHeadDecision {
    incomplete, // no blank line yet and no more than `maxHeadSize` bytes: wait for more
    upgrade,    // GET /ws HTTP/1.1 with a valid WebSocket upgrade (version 13, 16-byte key)
    notFound,   // a complete head for any other path
    badRequest, // a head to "/ws" that is no valid upgrade, or no blank line within the limit
};

// Decides on the request head in `received` (up to its first "\r\n\r\n"). Header names are read
// without regard to case, their comma-separated tokens trimmed and lower-cased; a query after
// the path is ignored.
HttpHeadDecision decideRequestHead(QByteArrayView received, qsizetype maxHeadSize);

} // namespace corvane
