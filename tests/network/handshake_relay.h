/*
 * Each accepted client socket is paired with a new socket to the server, and one pipe per
 * direction carries bytes between them. A pipe gathers bytes in its own buffer, lets the HTTP
 * upgrade head through unchanged, then cuts the rest into WebSocket frames. Text frames are
 * unmasked, offered to the rewrite if first in their direction, recorded and framed anew; other
 * frames go on byte for byte. Both directions of every connection append to one shared record.
 */
#pragma once

#include "network/websocket/web_socket_frames.h"
#include "tests/support/client_frames.h"

#include <QBuffer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>

namespace corvane::test {

// A machine in the middle that speaks WebSocket: it passes the upgrade through, reads the frames
// both ways, may rewrite the first text message of each direction (the handshakes) and records
// every text message that crossed in the clear.
class HandshakeRelay : public QObject {
public:
    // Gets a handshake's text and its direction; gives what goes on instead (nothing drops it).
    using Rewrite = std::function<std::optional<QByteArray>(const QByteArray& text, bool toServer)>;

    HandshakeRelay(QHostAddress serverAddress, quint16 serverPort, Rewrite rewrite)
        : m_serverAddress(std::move(serverAddress))
        , m_serverPort(serverPort)
        , m_rewrite(std::move(rewrite)) {
        // Port 0 lets the system pick a free port, which port() then reports.
        m_listener.listen(QHostAddress::LocalHost, 0);
        connect(&m_listener, &QTcpServer::newConnection, this, &HandshakeRelay::_accept);
    }

    quint16 port() const { return m_listener.serverPort(); }
    // Every text message that went on, both ways, after any rewrite.
    QByteArrayList clearText;

private:
    struct Direction {
        QByteArray buffer;
        bool upgraded = false;
        bool rewritten = false;
    };

    void _accept() {
        while (QTcpSocket* client = m_listener.nextPendingConnection()) {
            // As a child of the client socket, this one is deleted along with it.
            auto* server = new QTcpSocket(client);
            server->connectToHost(m_serverAddress, m_serverPort);
            _pipe(client, server, true);
            _pipe(server, client, false);
            connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
            connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        }
    }

    void _pipe(QTcpSocket* from, QTcpSocket* to, bool towardsServer) {
        // The lambda keeps this state alive between reads, and each direction of each client has
        // its own.
        auto direction = std::make_shared<Direction>();
        connect(from, &QTcpSocket::readyRead, to, [this, from, to, towardsServer, direction] {
            direction->buffer += from->readAll();
            if (!direction->upgraded) {
                const qsizetype end = direction->buffer.indexOf("\r\n\r\n");
                // The head may arrive in pieces, so it stays buffered until its blank line is
                // there.
                if (end < 0)
                    return;
                to->write(direction->buffer.left(end + 4));
                direction->buffer.remove(0, end + 4);
                direction->upgraded = true;
            }
            // One read can bring several frames; a partial one at the end waits for the next
            // readyRead.
            while (_nextFrame(*direction, *to, towardsServer)) {
            }
        });
    }

    // Passes on one whole frame from the buffer; false when none is whole yet.
    bool _nextFrame(Direction& direction, QTcpSocket& to, bool towardsServer) {
        const QByteArray& bytes = direction.buffer;
        if (bytes.size() < 2)
            return false;
        const quint8 first = quint8(bytes[0]);
        const quint8 second = quint8(bytes[1]);
        const bool masked = second & 0x80;
        qint64 length = second & 0x7f;
        qsizetype at = 2;
        // 126 and 127 announce a longer length field, big-endian in 2 or 8 bytes. For example,
        // 0x01 0x2C gives 300; with a mask the payload starts at 8, so 308 bytes must be buffered.
        if (length == 126) {
            if (bytes.size() < 4)
                return false;
            length = (quint8(bytes[2]) << 8) | quint8(bytes[3]);
            at = 4;
        } else if (length == 127) {
            if (bytes.size() < 10)
                return false;
            length = 0;
            for (int i = 0; i < 8; ++i)
                length = (length << 8) | quint8(bytes[2 + i]);
            at = 10;
        }
        const qsizetype maskAt = at;
        if (masked)
            at += 4;
        if (bytes.size() < at + length)
            return false;
        QByteArray payload = bytes.mid(at, length);
        if (masked)
            for (qsizetype i = 0; i < payload.size(); ++i)
                payload[i] = char(payload[i] ^ bytes[maskAt + (i % 4)]);
        // Copied before the remove, because `bytes` refers to the same buffer and changes with it.
        const QByteArray frame = bytes.left(at + length);
        direction.buffer.remove(0, at + length);

        const bool text = (first & 0x0f) == 0x1;
        if (!text) {
            to.write(frame);
            return true;
        }
        // The flag is set even when there is no rewrite or the message is dropped, so later
        // messages pass unchanged. A dropped one still returns true, as its frame was consumed,
        // but is not recorded.
        if (!std::exchange(direction.rewritten, true) && m_rewrite) {
            const std::optional<QByteArray> replaced = m_rewrite(payload, towardsServer);
            if (!replaced)
                return true;
            payload = *replaced;
        }
        clearText.append(payload);
        if (towardsServer) {
            to.write(clientFrame(FrameOpcode::text, payload));
        } else {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            writeServerTextFrames(out, {payload});
            to.write(out.data());
        }
        return true;
    }

    QHostAddress m_serverAddress;
    quint16 m_serverPort;
    Rewrite m_rewrite;
    QTcpServer m_listener;
};

} // namespace corvane::test
