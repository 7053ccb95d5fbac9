#include "network/sync/sync_time.h"

namespace corvane {

QString syncTimeToString(const QDateTime& time) {
    const QDateTime utc = time.toUTC();
    const QDate date = utc.date();
    const QTime clock = utc.time();
    const int year = date.year();
    const QString yearText =
        year >= 0 && year <= 9999
            ? QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'))
            : (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
                  QStringLiteral("%1").arg(std::abs(year), 6, 10, QLatin1Char('0'));
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
        .arg(yearText)
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(clock.hour(), 2, 10, QLatin1Char('0'))
        .arg(clock.minute(), 2, 10, QLatin1Char('0'))
        .arg(clock.second(), 2, 10, QLatin1Char('0'))
        .arg(clock.msec(), 3, 10, QLatin1Char('0'));
}

std::optional<QDateTime> syncTimeFromString(const QString& text) {
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time.toUTC();
}

} // namespace corvane
