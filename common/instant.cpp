/*
 * Converts instants to and from ISO-8601 text. Writing splits the instant into a calendar day and
 * a time of day; reading matches one pattern, checks the ranges of the fields and takes the zone's
 * offset off the wall-clock time. Text without a zone goes through QDateTime for the system's
 * rules. Each refusal in the parser leaves through invalid(), with the whole text in the message.
 */
#include "common/instant.h"

#include "common/errors.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace corvane {

namespace {

using namespace std::chrono;

[[noreturn]] void invalid(const QString& text) {
    throw FormatError(("Invalid date format: " + text).toStdString());
}

// std::chrono::year counts from -32767 to 32767 and wraps what lies beyond: a six-digit year
// outside that (which may come from a peer) is refused instead of read as another year.
constexpr int yearLimit = 32767;

} // namespace

Instant nowUtc() {
    return time_point_cast<microseconds>(system_clock::now());
}

QString formatIsoInstant(Instant instant) {
    // floor rounds towards the past, so the time of day stays non-negative before 1970: one
    // microsecond before the epoch is 1969-12-31T23:59:59.999999Z.
    const auto days = floor<std::chrono::days>(instant);
    const year_month_day date(days);
    const hh_mm_ss time(instant - days);
    const int y = static_cast<int>(date.year());
    // The year 33 becomes "0033", 12024 becomes "+012024" and -5 becomes "-000005", the widths the
    // parser's pattern accepts.
    const QString yearText =
        (y >= 0 && y <= 9999) ? QStringLiteral("%1").arg(y, 4, 10, QLatin1Char('0'))
                              : QString(QChar(y < 0 ? u'-' : u'+')) +
                                    QStringLiteral("%1").arg(std::abs(y), 6, 10, QLatin1Char('0'));
    const auto micros = time.subseconds().count();
    // 120000 microseconds give "120", while 123456 keep all six digits.
    const QString fraction = micros % 1000 == 0
                                 ? QStringLiteral("%1").arg(micros / 1000, 3, 10, QLatin1Char('0'))
                                 : QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0'));
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
        .arg(yearText)
        .arg(static_cast<unsigned>(date.month()), 2, 10, QLatin1Char('0'))
        .arg(static_cast<unsigned>(date.day()), 2, 10, QLatin1Char('0'))
        .arg(time.hours().count(), 2, 10, QLatin1Char('0'))
        .arg(time.minutes().count(), 2, 10, QLatin1Char('0'))
        .arg(time.seconds().count(), 2, 10, QLatin1Char('0'))
        .arg(fraction);
}

Instant parseIsoInstant(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]\d{6}|\d{4})-(\d\d)-(\d\d)[T ](\d\d):(\d\d)(?::(\d\d)(?:[.,](\d+))?)?)"
        R"((Z|z|[+-]\d\d(?::?\d\d)?)?$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        invalid(text);
    const int y = match.captured(1).toInt();
    if (y < -yearLimit || y > yearLimit)
        invalid(text);
    const unsigned mo = match.captured(2).toUInt();
    const unsigned d = match.captured(3).toUInt();
    const int h = match.captured(4).toInt();
    const int mi = match.captured(5).toInt();
    // Seconds are optional: "07:08" reads as 07:08:00.
    const int s = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    const year_month_day date{year(y), month(mo), day(d)};
    // ok() refuses days the month lacks, such as 2023-02-29. Hour 24 and a leap second's 60 are
    // refused too.
    if (!date.ok() || h > 23 || mi > 59 || s > 59)
        invalid(text);
    // Digits past the sixth are cut, as microseconds are the precision kept.
    const QString digits = match.captured(7).left(6).leftJustified(6, u'0');
    // The padding gives each digit its place value: ".5" becomes "500000", half a second, and no
    // fraction becomes "000000".
    const microseconds fraction(digits.toLongLong());
    const auto wallClock = sys_days(date) + hours(h) + minutes(mi) + seconds(s);

    const QString zone = match.captured(8);
    if (zone.isEmpty()) {
        // Local time: let the system's zone rules find the offset for that wall-clock time.
        const QDateTime local(QDate(y, static_cast<int>(mo), static_cast<int>(d)), QTime(h, mi, s),
                              Qt::LocalTime);
        if (!local.isValid())
            invalid(text);
        // QDateTime supplies whole seconds only; the fraction is added here to keep its
        // microseconds.
        return Instant(seconds(local.toSecsSinceEpoch())) + fraction;
    }
    minutes offset{0};
    if (zone.compare(QStringLiteral("Z"), Qt::CaseInsensitive) != 0) {
        // Without sign and colon, "+02:30" and "+0230" both become "0230"; "+02" leaves the
        // minutes at 0.
        const QString digitsOnly = zone.mid(1).remove(u':');
        const int offsetHours = digitsOnly.left(2).toInt();
        const int offsetMinutes = digitsOnly.size() > 2 ? digitsOnly.mid(2).toInt() : 0;
        if (offsetMinutes > 59)
            invalid(text);
        offset = hours(offsetHours) + minutes(offsetMinutes);
        if (zone.startsWith(u'-'))
            offset = -offset;
    }
    // Local time is UTC plus the offset, so it is subtracted: 07:08:09+02:00 is 05:08:09Z.
    return time_point_cast<microseconds>(wallClock - offset) + fraction;
}

} // namespace corvane
