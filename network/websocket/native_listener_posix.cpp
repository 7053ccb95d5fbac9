/*
 * Implements the listening socket with POSIX calls and sorts their errno values into the few
 * outcomes a caller must tell apart. listenOn makes the descriptor, localPort and acceptOne work
 * on it, and closeListener ends it. No state is kept here, so the caller owns the listening
 * descriptor and each accepted one and must close them.
 */
#include "network/websocket/native_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::nativesocket {

namespace {

// The texts Qt's own listener gives, which callers and logs already know.
std::string describe(int error) {
    switch (error) {
    case EADDRINUSE:
        return "The bound address is already in use";
    case EACCES:
        return "The address is protected";
    case EADDRNOTAVAIL:
        return "The address is not available";
    default:
        return std::strerror(error);
    }
}

} // namespace

Descriptor listenOn(const Endpoint& endpoint, std::string& error) {
    const int family = endpoint.ipv6 ? AF_INET6 : AF_INET;
    // Both flags are set as the socket is made, so no child process started in between can inherit
    // it.
    const int socket = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        error = describe(errno);
        return invalidDescriptor;
    }
    const int on = 1;
    // A restarted node binds its port again while old connections linger in TIME_WAIT.
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Zeroed, so fields not set below, such as the IPv6 scope and flow label, are 0.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (endpoint.ipv6) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_port = htons(endpoint.port);
        // The address is already in network order and is copied as it stands; the port is in host
        // order and needs htons.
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
        // errno is read before close, which may overwrite it.
        error = describe(errno);
        ::close(socket);
        return invalidDescriptor;
    }
    return socket;
}

// Tells which port the system picked when the endpoint asked for port 0. A result of 0 means the
// lookup failed.
std::uint16_t localPort(Descriptor listening) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getsockname(int(listening), reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return 0;
    if (storage.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
}

// `accepted` is written on success alone; with other results it keeps its old value.
AcceptResult acceptOne(Descriptor listening, Descriptor& accepted) {
    for (;;) {
        const int socket =
            ::accept4(int(listening), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket >= 0) {
            accepted = socket;
            return AcceptResult::accepted;
        }
        switch (errno) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            // That one went away; the next may be fine.
            continue;
        // The queue is empty: the listening socket is non-blocking, so accept4 returns instead of
        // waiting.
        case EAGAIN:
            return AcceptResult::noneWaiting;
        // Limits of the process or the system rather than faults of one connection. Trying again
        // at once would likely fail the same way, so the loop ends and the caller is told.
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            return AcceptResult::outOfDescriptors;
        default:
            return AcceptResult::failed;
        }
    }
}

void closeSocket(Descriptor socket) {
    ::close(int(socket));
}

void closeListener(Descriptor listening) {
    ::close(int(listening));
}

} // namespace corvane::nativesocket
