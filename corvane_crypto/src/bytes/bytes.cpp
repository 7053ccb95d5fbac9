/*
 * Converts between bytes and hexadecimal text, big-endian integers and UTF-8. Input that has no
 * valid result, such as a stray hexadecimal character or a negative number, throws instead of
 * yielding partial bytes.
 */
#include "corvane_crypto/src/bytes/bytes.h"

#include "common/errors.h"

namespace corvane {

namespace {

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    // No digit has a negative value, so -1 can mark any other character.
    return -1;
}

} // namespace

QByteArray hexToBytes(QStringView hex) {
    if (hex.size() % 2 != 0)
        throw FormatError("Invalid hex string length");
    QByteArray bytes(hex.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = hexValue(hex[2 * i]);
        const int low = hexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            throw FormatError("Invalid hex string");
        // The first digit is the high half: "4f" gives 4 << 4 | 15, which is 0x4f.
        bytes[i] = static_cast<char>(high << 4 | low);
    }
    return bytes;
}

QString bytesToHex(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.toByteArray().toHex());
}

QByteArray uint32Be(std::uint32_t value) {
    QByteArray bytes(4, Qt::Uninitialized);
    // Fills from the last byte, lowest bits first: 258 becomes 00 00 01 02.
    for (int i = 3; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<char>(value & 0xff);
    return bytes;
}

QByteArray uint64Be(std::int64_t value) {
    if (value < 0)
        throw ArgumentError("value", "must be non-negative");
    // Not negative here, so the unsigned copy has the same value.
    auto remaining = static_cast<std::uint64_t>(value);
    QByteArray bytes(8, Qt::Uninitialized);
    for (int i = 7; i >= 0; --i, remaining >>= 8)
        bytes[i] = static_cast<char>(remaining & 0xff);
    return bytes;
}

QByteArray utf8Bytes(QStringView text) {
    return text.toUtf8();
}

} // namespace corvane
