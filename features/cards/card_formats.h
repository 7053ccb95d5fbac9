#pragma once

#include <QDateTime>
#include <QString>

namespace corvane {

// How the card screens write sizes, times and titles.

// "1023 B", "1.3 KB", "1024.0 KB", "1.0 MB": one decimal, halves rounded up.
QString formatAttachmentSize(qint64 bytes);

// Everything after the stored text's first line, without leading white space; empty for one
// line.
QString removeTitleLine(const QString& text);

// "Mar 5, 09:07" in the current local year, "Dec 25 2024, 18:30" otherwise; English months.
QString formatRevisionTime(const QDateTime& time,
                           const QDateTime& now = QDateTime::currentDateTime());

} // namespace corvane
