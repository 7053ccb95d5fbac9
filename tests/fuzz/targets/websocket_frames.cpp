// Client frames as this device's LAN server reads them (Qt's QWebSocket under our limits, then
// the connection's messages): a raw socket upgrades at "/ws", writes the bytes as they are and
// closes its sending side. Whatever the frames, the server then drops the connection and its
// place, and upgrades the next peer.
#include "network/protocol/corvane_response.h"
#include "network/websocket/corvane_web_socket_server.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/message_seeds.h"
#include "tests/support/run_task.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTimer>

// The tests run on POSIX systems only (tests/support).
#include <sys/socket.h>

using namespace corvane;
using namespace corvane::fuzz;

namespace {

// The owner that protocolMessages() states, so that its requests reach the handler.
const QString owner = QStringLiteral("9a8b7c6d5e4f");
// Loopback answers in well under a millisecond. A stuck input fails a check after two waits,
// before libFuzzer's 1 s timeout would take it for a hang.
constexpr int waitMs = 300;

const QByteArray upgradeRequest = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                  "Connection: Upgrade\r\n"
                                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                  "Sec-WebSocket-Version: 13\r\n\r\n";

// Runs the event loop (the server's too) until `done`; false when waitMs pass first.
template <typename Done> bool settle(Done done) {
    QDeadlineTimer deadline(waitMs);
    // Ends the last wait for events at the deadline; again if a coarse timer fires early.
    QTimer wake;
    wake.start(waitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QCoro::Task<> answer(QPointer<CorvaneConnection> connection, CorvaneRequest request) {
    CorvaneResponse response;
    response.requestId = request.requestId;
    response.ok = true;
    response.payload = {{"served", requestActionToString(request.action).toStdString()}};
    if (connection && !connection->isClosed())
        connection->sendResponse(response);
    co_return;
}

struct Lan {
    CorvaneWebSocketServer server{QStringLiteral("device-fuzz"),
                                  QStringLiteral("Fuzz"),
                                  owner,
                                  &answer,
                                  QHostAddress(QHostAddress::LocalHost),
                                  0};
    // Upgraded at the end of the last input: its refusal is that input's finding.
    std::unique_ptr<QTcpSocket> next;

    Lan() {
        CorvaneServerLimits limits;
        // One place per address: a place that the last peer still holds refuses the next.
        limits.maxConnectionsPerAddress = 1;
        server.setLimits(limits);
        test::runTask(server.start());
    }

    std::unique_ptr<QTcpSocket> upgraded() {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server.serverPort());
        bool asked = false;
        QByteArray received;
        settle([&] {
            if (!asked && socket->state() == QAbstractSocket::ConnectedState) {
                socket->write(upgradeRequest);
                asked = true;
            }
            received += socket->readAll();
            return received.contains("\r\n\r\n") ||
                   (asked && socket->state() == QAbstractSocket::UnconnectedState);
        });
        check(received.startsWith("HTTP/1.1 101 "), "the server does not upgrade the next peer");
        return socket;
    }
};

enum class Opcode : quint8 {
    continuation = 0x0,
    text = 0x1,
    binary = 0x2,
    close = 0x8,
    ping = 0x9
};

// A client frame, masked with an all-zero key so that the payload stays as written; `announced`
// puts another length in the header.
QByteArray frame(Opcode opcode, const QByteArray& payload, bool final = true,
                 qint64 announced = -1) {
    const quint64 length = quint64(announced < 0 ? payload.size() : announced);
    QByteArray bytes(1, char((final ? 0x80 : 0) | quint8(opcode)));
    if (length < 126) {
        bytes.append(char(0x80 | length));
    } else if (length < 65536) {
        bytes.append(char(0x80 | 126));
        bytes.append(char(length >> 8)).append(char(length & 0xff));
    } else {
        bytes.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.append(char((length >> shift) & 0xff));
    }
    bytes.append(QByteArray(4, '\0'));
    return bytes + payload;
}

} // namespace

CORVANE_FUZZ_TARGET(websocket_frames) {
    static Lan lan;
    std::unique_ptr<QTcpSocket> peer = std::move(lan.next);
    // A socket left ready too long has met the handshake timeout: a fresh one.
    if (!peer || peer->state() != QAbstractSocket::ConnectedState)
        peer = lan.upgraded();

    peer->write(reinterpret_cast<const char*>(data.data()), qint64(data.size()));
    // The server reads it all and answers before the peer closes: Qt drops what a socket has
    // yet to send once its peer has closed, and the answers are part of the frames' handling.
    auto* events = QAbstractEventDispatcher::instance();
    const QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired()) {
        const bool busy = events->processEvents(QEventLoop::AllEvents);
        peer->readAll();
        if (!busy && peer->bytesToWrite() == 0)
            break;
    }
    if (peer->state() == QAbstractSocket::ConnectedState)
        ::shutdown(int(peer->socketDescriptor()), SHUT_WR);
    check(settle([&] {
              peer->readAll();
              return peer->state() == QAbstractSocket::UnconnectedState;
          }),
          "the server keeps the connection after the peer closed");
    check(settle([] { return lan.server.connectionCount() == 0; }),
          "the server keeps a connection whose peer has gone");
    lan.next = lan.upgraded();
}

CORVANE_FUZZ_SEEDS(websocket_frames) {
    // The handshake with a channel offer, the one without, requests, answers and a failure.
    const Seeds messages = protocolMessages();
    const QByteArray handshake = frame(Opcode::text, messages[1]);
    const QByteArray request = frame(Opcode::text, messages[2]);
    QByteArray all = handshake;
    for (std::size_t i = 2; i < messages.size(); ++i)
        all += frame(Opcode::text, messages[i]);
    const QByteArray& first = messages[1];
    const qsizetype half = first.size() / 2;
    return {
        handshake,
        all,
        frame(Opcode::text, messages[0]) + request,
        // A request before any handshake.
        request + handshake,
        handshake + frame(Opcode::ping, "are you there") +
            frame(Opcode::text, "{\"type\":\"ping\"}") + request,
        handshake + frame(Opcode::close, "\x03\xe8going away"),
        // The handshake in two frames, a ping between them.
        frame(Opcode::text, first.left(half), false) + frame(Opcode::ping, {}) +
            frame(Opcode::continuation, first.mid(half)) + request,
        handshake + frame(Opcode::binary, QByteArray("\x00\x01\xff", 3)),
        // Lengths far beyond the bytes that follow: over the limit before the handshake, and
        // after it (where the limit is the library's).
        frame(Opcode::binary, QByteArray(16, 'x'), true, qint64(1) << 40),
        handshake + frame(Opcode::text, "{\"type\":", true, 70000),
    };
}
