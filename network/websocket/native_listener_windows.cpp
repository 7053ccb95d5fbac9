/*
 * Implements the listening socket with Winsock and maps its error codes to the same outcomes as
 * the POSIX side. A successful listenOn leaves one Winsock reference held, which closeListener
 * gives back, so the two must be paired. Accepted sockets hold no such reference and go through
 * closeSocket instead. Mixing up the two close calls would upset the count.
 */
#include "network/websocket/native_listener.h"

#include <cstring>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace corvane::nativesocket {

namespace {

std::string describe(int error) {
    switch (error) {
    case WSAEADDRINUSE:
        return "The bound address is already in use";
    case WSAEACCES:
        return "The address is protected";
    case WSAEADDRNOTAVAIL:
        return "The address is not available";
    default:
        // std::strerror does not cover Winsock codes, so the number itself is reported.
        return "Windows socket error " + std::to_string(error);
    }
}

// SOCKET is unsigned and Descriptor signed, of the same width. The cast goes back and forth
// without loss, and INVALID_SOCKET corresponds to -1, the value of invalidDescriptor.
SOCKET handle(Descriptor descriptor) {
    return static_cast<SOCKET>(descriptor);
}

} // namespace

Descriptor listenOn(const Endpoint& endpoint, std::string& error) {
    // Reference counted: harmless when Qt started Winsock already.
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        error = "Windows sockets are unavailable";
        return invalidDescriptor;
    }
    const int family = endpoint.ipv6 ? AF_INET6 : AF_INET;
    // The last flag keeps child processes from inheriting the handle, as SOCK_CLOEXEC does on
    // POSIX.
    const SOCKET socket = ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                       WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        // The error is fetched before WSACleanup, since later Winsock calls may change it.
        error = describe(WSAGetLastError());
        WSACleanup();
        return invalidDescriptor;
    }
    // Another program may not take the port over while this one listens.
    const BOOL exclusive = TRUE;
    ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive);
    // Winsock has no creation flag for non-blocking mode, so it takes a call of its own. Without
    // it acceptOne would block on an empty queue instead of returning noneWaiting.
    u_long nonBlocking = 1;
    ::ioctlsocket(socket, FIONBIO, &nonBlocking);
    sockaddr_storage storage{};
    int length = 0;
    if (endpoint.ipv6) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_port = htons(endpoint.port);
        // Copied unchanged because the bytes are in network order already; the port above is
        // converted.
        std::memcpy(&address->sin6_addr, endpoint.address.data(), 16);
        length = sizeof(sockaddr_in6);
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        address->sin_port = htons(endpoint.port);
        std::memcpy(&address->sin_addr, endpoint.address.data(), 4);
        length = sizeof(sockaddr_in);
    }
    if (::bind(socket, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        ::listen(socket, SOMAXCONN) != 0) {
        // Read before closesocket can replace the code. Then the socket is closed and the
        // reference from WSAStartup returned, so a failed call leaves nothing behind.
        error = describe(WSAGetLastError());
        ::closesocket(socket);
        WSACleanup();
        return invalidDescriptor;
    }
    return static_cast<Descriptor>(socket);
}

// Returns 0 when the lookup fails; otherwise the bound port in host order, including one the
// system chose for port 0.
std::uint16_t localPort(Descriptor listening) {
    sockaddr_storage storage{};
    int length = sizeof storage;
    if (::getsockname(handle(listening), reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return 0;
    if (storage.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
}

AcceptResult acceptOne(Descriptor listening, Descriptor& accepted) {
    for (;;) {
        const SOCKET socket = ::accept(handle(listening), nullptr, nullptr);
        if (socket != INVALID_SOCKET) {
            // accept takes no flags, unlike accept4, so the mode is set on the new socket before
            // it is handed out.
            u_long nonBlocking = 1;
            ::ioctlsocket(socket, FIONBIO, &nonBlocking);
            accepted = static_cast<Descriptor>(socket);
            return AcceptResult::accepted;
        }
        switch (WSAGetLastError()) {
        case WSAEINTR:
        // The peer reset its connection while it was still queued; the next one is tried.
        case WSAECONNRESET:
            continue;
        case WSAEWOULDBLOCK:
            return AcceptResult::noneWaiting;
        case WSAEMFILE:
        case WSAENOBUFS:
            return AcceptResult::outOfDescriptors;
        default:
            return AcceptResult::failed;
        }
    }
}

void closeSocket(Descriptor socket) {
    ::closesocket(handle(socket));
}

void closeListener(Descriptor listening) {
    ::closesocket(handle(listening));
    // Balances the WSAStartup in listenOn.
    WSACleanup();
}

} // namespace corvane::nativesocket
