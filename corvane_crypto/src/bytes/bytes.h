#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace corvane {

// Hexadecimal digit pairs of either case to bytes. Odd length: FormatError
// "Invalid hex string length"; a pair that is not hexadecimal: FormatError.
QByteArray hexToBytes(QStringView hex);
// Lower-case hexadecimal, two digits per byte, no separators.
QString bytesToHex(QByteArrayView bytes);
QByteArray uint32Be(std::uint32_t value);
// Throws ArgumentError `value` "must be non-negative" for negative values.
QByteArray uint64Be(std::int64_t value);
QByteArray utf8Bytes(QStringView text);

} // namespace corvane
