#pragma once

#include <QString>

#include <chrono>

namespace corvane {

// A point in time in UTC with microsecond precision; stored and sent records keep microseconds,
// which QDateTime would cut to milliseconds.
using Instant = std::chrono::sys_time<std::chrono::microseconds>;

Instant nowUtc();

// "2024-05-06T07:08:09.123Z", or six fraction digits when the microseconds are not zero; a
// six-digit signed year outside 0 to 9999.
QString formatIsoInstant(Instant instant);

// Reads ISO-8601 date and time: a zone designator ("Z", "+02:00", "+0200") keeps its instant, a
// text without one is local time. FormatError "Invalid date format: <text>" when it does not read.
Instant parseIsoInstant(const QString& text);

} // namespace corvane
