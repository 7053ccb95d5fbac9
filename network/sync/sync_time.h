#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvane {

// The wire form of a time: UTC, "yyyy-MM-ddTHH:mm:ss.mmm" (three more digits only for
// microseconds, which QDateTime never holds) and "Z"; a year outside 0 to 9999 has six digits
// and a sign.
QString syncTimeToString(const QDateTime& time);
// An ISO-8601 text in UTC; a text without a zone is this device's local time. None when the
// text does not parse.
std::optional<QDateTime> syncTimeFromString(const QString& text);

} // namespace corvane
