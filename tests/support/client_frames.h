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

// A WebSocket frame as a client sends it, masked with an all-zero key so that the payload stays
// as written; `announced` puts another length in the header, for tests of lengths beyond the
// bytes that follow.
QByteArray clientFrame(FrameOpcode opcode, const QByteArray& payload, bool final = true,
                       qint64 announced = -1);

} // namespace corvane::test
