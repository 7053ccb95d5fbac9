#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <nlohmann/json.hpp>
#include <string_view>

namespace corvane {

// Writes a message's JSON text as UTF-8 straight into the pieces that the socket sends, so
// messages with large byte arrays never exist as a tree (a node of 16+ bytes per byte) nor as
// one UTF-16 string. A piece ends between two written parts or inside a byte array, never
// inside a character, and the socket can send and release the pieces one by one.
class JsonTextWriter {
public:
    // Large enough for few frames, small enough to release the text as it is sent.
    static constexpr qsizetype pieceSize = qsizetype(1) << 20;

    // Text that is already JSON (or punctuation), in UTF-8.
    void raw(std::string_view text);
    void value(const nlohmann::ordered_json& value);
    // The bytes as a JSON array of integers: [12,255,0].
    void bytes(const QByteArray& bytes);
    // `object` (a JSON object) without its closing brace, so more members can follow.
    void openObject(const nlohmann::ordered_json& object);

    // The pieces written so far; the writer is empty afterwards.
    QByteArrayList take();

    // The length of `bytes` written as an array, to reserve space ahead.
    static qsizetype bytesLength(const QByteArray& bytes);

private:
    void _endPiece();

    QByteArrayList m_pieces;
    QByteArray m_piece;
};

} // namespace corvane
