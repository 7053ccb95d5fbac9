#pragma once

#include <QtGlobal>

#include <chrono>
#include <cstddef>

namespace corvane {

// What one LAN server grants its peers, so that sockets that never speak, never read or come in
// numbers cannot lock the owner's devices out or grow this process.
struct ServerLimits {
    // From the upgrade until the peer's handshake.
    std::chrono::milliseconds handshakeTimeout{std::chrono::seconds(10)};
    // No byte either way; a large answer still moving keeps a connection alive.
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(120)};
    // Sockets from their accept to their close, HTTP requests included.
    std::size_t maxConnections = 64;
    std::size_t maxConnectionsPerAddress = 8;
    // Answers queued for one peer beyond which its next requests wait.
    qint64 outputBound = 32 * 1024 * 1024;
    // Requests waiting on one connection beyond which it is dropped; before the peer is
    // admitted, the smaller bound.
    std::size_t maxWaitingRequests = 1024;
    std::size_t maxWaitingBeforeAdmission = 16;
    // Out of file descriptors: how long accepting pauses before it is tried again.
    std::chrono::milliseconds acceptPause{500};
};

} // namespace corvane
