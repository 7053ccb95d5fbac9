#pragma once

#include <QByteArray>

namespace corvane::test {

enum class FrameOpcode : quint8 {
    continuation = 0x0,
    text = 0x1,
    binary = 0x2,
    close = 0x8,
    ping = 0x9
};

// The headers of a client's upgrade request after its request line, without the empty line
// that ends them.
inline const QByteArray upgradeHeaders = "Host: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                         "Connection: Upgrade\r\n"
                                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                         "Sec-WebSocket-Version: 13\r\n";

// A WebSocket frame as a client sends it, masked with an all-zero key so that the payload stays
// as written; `announced` puts another length in the header, for tests of lengths beyond the
// bytes that follow.
QByteArray clientFrame(FrameOpcode opcode, const QByteArray& payload, bool final = true,
                       qint64 announced = -1);

} // namespace corvane::test
