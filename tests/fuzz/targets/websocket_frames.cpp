// Client frames as this device's LAN server reads them (Qt's QWebSocket under our limits, then
// the connection's messages): a raw socket upgrades at "/ws", writes the bytes as they are and
// closes its sending side. Whatever the frames, the server then drops the connection and its
// place, and upgrades the next peer.
#include "network/protocol/corvane_response.h"
#include "network/websocket/corvane_web_socket_server.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/message_seeds.h"
#include "tests/support/client_frames.h"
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

const QByteArray upgradeRequest = "GET /ws HTTP/1.1\r\n" + test::upgradeHeaders + "\r\n";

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
        ServerLimits limits;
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

using test::clientFrame;
using Opcode = test::FrameOpcode;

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
    const QByteArray handshake = clientFrame(Opcode::text, messages[1]);
    const QByteArray request = clientFrame(Opcode::text, messages[2]);
    QByteArray all = handshake;
    for (std::size_t i = 2; i < messages.size(); ++i)
        all += clientFrame(Opcode::text, messages[i]);
    const QByteArray& first = messages[1];
    const qsizetype half = first.size() / 2;
    return {
        handshake,
        all,
        clientFrame(Opcode::text, messages[0]) + request,
        // A request before any handshake.
        request + handshake,
        handshake + clientFrame(Opcode::ping, "are you there") +
            clientFrame(Opcode::text, "{\"type\":\"ping\"}") + request,
        handshake + clientFrame(Opcode::close, "\x03\xe8going away"),
        // The handshake in two frames, a ping between them.
        clientFrame(Opcode::text, first.left(half), false) + clientFrame(Opcode::ping, {}) +
            clientFrame(Opcode::continuation, first.mid(half)) + request,
        handshake + clientFrame(Opcode::binary, QByteArray("\x00\x01\xff", 3)),
        // Lengths far beyond the bytes that follow: over the limit before the handshake, and
        // after it (where the limit is the library's).
        clientFrame(Opcode::binary, QByteArray(16, 'x'), true, qint64(1) << 40),
        handshake + clientFrame(Opcode::text, "{\"type\":", true, 70000),
    };
}
