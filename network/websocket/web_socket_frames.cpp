/*
 * Frames outgoing WebSocket messages for the server side. Both public writers go through
 * writeFrames, which drops empty pieces and writes a header and then the payload for each
 * remaining one. Nothing is kept between calls, so the caller must pass matching starts and ends
 * flags when a message goes in parts.
 */
#include "network/websocket/web_socket_frames.h"

#include <QtEndian>

namespace corvane {

namespace {

constexpr unsigned char finalFrame = 0x80;
constexpr unsigned char textOpcode = 0x1;
constexpr unsigned char binaryOpcode = 0x2;
constexpr unsigned char continuationOpcode = 0x0;

QByteArray frameHeader(unsigned char opcode, bool first, bool last, quint64 length) {
    QByteArray header;
    header.reserve(10);
    // For the pieces "ab" and "c" of a whole text message, the first bytes are 0x01 and then 0x80.
    header.append(char((last ? finalFrame : 0) | (first ? opcode : continuationOpcode)));
    // The shortest length form is used: 125 fits in one byte, 300 becomes 126, 0x01, 0x2C, and
    // 70000 takes 127 and eight bytes, which makes the ten bytes reserved.
    if (length < 126) {
        header.append(char(length));
    } else if (length <= 0xFFFF) {
        header.append(char(126));
        char size[2];
        qToBigEndian(quint16(length), size);
        header.append(size, 2);
    } else {
        header.append(char(127));
        char size[8];
        qToBigEndian(length, size);
        header.append(size, 8);
    }
    return header;
}

void writeFrames(QIODevice& device, unsigned char opcode, const QByteArrayList& utf8Pieces,
                 bool starts, bool ends) {
    QByteArrayList pieces;
    for (const auto& piece : utf8Pieces)
        if (!piece.isEmpty())
            pieces.append(piece);
    // A start or an end needs a frame of its own even without text.
    if (pieces.isEmpty() && (starts || ends))
        pieces.append(QByteArray());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        device.write(frameHeader(opcode, starts && i == 0, ends && i == pieces.size() - 1,
                                 quint64(pieces[i].size())));
        device.write(pieces[i]);
    }
}

} // namespace

void writeServerTextFrames(QIODevice& device, const QByteArrayList& utf8Pieces, bool starts,
                           bool ends) {
    writeFrames(device, textOpcode, utf8Pieces, starts, ends);
}

void writeServerBinaryFrames(QIODevice& device, const QByteArrayList& pieces) {
    writeFrames(device, binaryOpcode, pieces, true, true);
}

} // namespace corvane
