/*
 * Builds JSON text in a current piece and moves it to a list of finished pieces when the next part
 * would not fit. Byte arrays are written through a table of ready decimal digits, straight into
 * the piece's memory, and may run over several pieces. The caller supplies the commas between
 * members and collects the result with take.
 */
#include "network/protocol/json_text_writer.h"

#include <algorithm>
#include <array>

namespace corvane {

namespace {

struct Number {
    char digits[3];
    qsizetype length;
};

// Splits each value into its decimal digits: 205 gives 2, then 20 % 10 = 0, then 5, with length 3.
constexpr std::array<Number, 256> makeNumbers() {
    std::array<Number, 256> numbers{};
    for (int i = 0; i < 256; ++i) {
        if (i >= 100)
            numbers[i] = {{char('0' + i / 100), char('0' + i / 10 % 10), char('0' + i % 10)}, 3};
        else if (i >= 10)
            numbers[i] = {{char('0' + i / 10), char('0' + i % 10), 0}, 2};
        else
            numbers[i] = {{char('0' + i), 0, 0}, 1};
    }
    return numbers;
}

constexpr std::array<Number, 256> numbers = makeNumbers();

// The most characters one byte takes in an array: "255,".
constexpr qsizetype maxByteLength = 4;

} // namespace

void JsonTextWriter::_endPiece() {
    if (m_piece.isEmpty())
        return;
    m_pieces.append(std::move(m_piece));
    m_piece = QByteArray();
}

// Text is not split, so a part longer than pieceSize makes one piece above that size.
void JsonTextWriter::raw(std::string_view text) {
    if (m_piece.size() + qsizetype(text.size()) > pieceSize)
        _endPiece();
    m_piece.append(text.data(), qsizetype(text.size()));
}

void JsonTextWriter::value(const nlohmann::ordered_json& value) {
    raw(value.dump());
}

// {"a":1} is written as {"a":1 and the caller adds the comma. An empty object leaves just the
// opening brace, after which a comma would be wrong.
void JsonTextWriter::openObject(const nlohmann::ordered_json& object) {
    const std::string text = object.dump();
    raw(std::string_view(text).substr(0, text.size() - 1));
}

// Two brackets, the commas between elements and the digits: [12,255,0] gives 2 + 2 + 6 = 10. The
// max keeps an empty array at 2.
qsizetype JsonTextWriter::bytesLength(const QByteArray& bytes) {
    qsizetype length = 2 + std::max<qsizetype>(bytes.size() - 1, 0);
    for (const char byte : bytes)
        length += numbers[static_cast<unsigned char>(byte)].length;
    return length;
}

void JsonTextWriter::bytes(const QByteArray& bytes) {
    raw("[");
    const qsizetype count = bytes.size();
    qsizetype i = 0;
    while (i < count) {
        // Guarantees room for at least one element, so take is never 0 and the loop advances.
        if (pieceSize - m_piece.size() < maxByteLength)
            _endPiece();
        // Room for this many more bytes at their longest; the piece then ends mid-array.
        const qsizetype take = std::min(count - i, (pieceSize - m_piece.size()) / maxByteLength);
        const qsizetype start = m_piece.size();
        if (m_piece.capacity() < start + take * maxByteLength)
            m_piece.reserve(std::min(pieceSize, start + (count - i) * maxByteLength + 1));
        // Grown to the longest possible text, filled through a raw pointer and cut to the real
        // length below. The pointer is fetched after the resize, which may move the data.
        m_piece.resize(start + take * maxByteLength);
        char* const begin = m_piece.data();
        char* out = begin + start;
        for (const qsizetype end = i + take; i < end; ++i) {
            // The index runs across pieces, so a later piece can begin with a comma.
            if (i > 0)
                *out++ = ',';
            const Number& number = numbers[static_cast<unsigned char>(bytes[i])];
            for (qsizetype d = 0; d < number.length; ++d)
                *out++ = number.digits[d];
        }
        m_piece.resize(out - begin);
    }
    raw("]");
}

QByteArrayList JsonTextWriter::take() {
    _endPiece();
    return std::exchange(m_pieces, {});
}

} // namespace corvane
