/*
 * Builds the raw bytes of one masked client WebSocket frame: the final flag with the opcode, the
 * shortest length form that fits, the mask and the payload.
 */
#include "tests/support/client_frames.h"

namespace corvane::test {

QByteArray clientFrame(FrameOpcode opcode, const QByteArray& payload, bool final,
                       qint64 announced) {
    // Any negative number stands for the payload's real size.
    const quint64 length = quint64(announced < 0 ? payload.size() : announced);
    QByteArray bytes(1, char((final ? 0x80 : 0) | quint8(opcode)));
    // The bit 0x80 says that a mask follows. The values 126 and 127 announce a length in the next
    // 2 or 8 bytes, high byte first: 300 gives 0xfe 0x01 0x2c.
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

} // namespace corvane::test
