#pragma once

#include <QByteArrayList>
#include <QIODevice>

namespace corvane {

// Writes one text message as unmasked WebSocket frames (the server's side), one frame per
// piece: the device's write buffer then shares the pieces instead of copying them, which
// halves the memory a large answer needs compared with the socket library's own send.
// A message may also go in parts as it is made: the first part `starts` it (a text frame),
// later ones continue it, and the part that `ends` it carries the final frame.
void writeServerTextFrames(QIODevice& device, const QByteArrayList& utf8Pieces, bool starts = true,
                           bool ends = true);
// One whole binary message, one frame per piece, likewise.
void writeServerBinaryFrames(QIODevice& device, const QByteArrayList& pieces);

} // namespace corvane
