#pragma once

#include <array>
#include <cstdint>
#include <string>

// A listening TCP socket through the system's own calls (one file per system), so that running
// out of file descriptors is told apart from a connection that went away.
namespace corvane::nativesocket {

using Descriptor = std::intptr_t;
constexpr Descriptor invalidDescriptor = -1;

struct Endpoint {
    bool ipv6 = false;
    // Network order; the first four bytes for IPv4.
    std::array<unsigned char, 16> address{};
    std::uint16_t port = 0;
};

// A non-blocking socket listening on `endpoint`, or `invalidDescriptor` with `error` set.
Descriptor listenOn(const Endpoint& endpoint, std::string& error);
std::uint16_t localPort(Descriptor listening);

enum class AcceptResult { accepted, noneWaiting, outOfDescriptors, failed };
// One waiting connection, if any, as a non-blocking socket.
AcceptResult acceptOne(Descriptor listening, Descriptor& accepted);
void closeSocket(Descriptor socket);
// Closes a socket made by `listenOn`.
void closeListener(Descriptor listening);

} // namespace corvane::nativesocket
