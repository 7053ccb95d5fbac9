/*
 * Turns sizes, card texts and times into the short strings the card screens show, using free
 * functions that keep no state.
 */
#include "features/cards/card_formats.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>

namespace corvane {

namespace {

// One decimal, halves rounded up (printf rounds halves to even on exact binary halves).
QString oneDecimal(qint64 bytes, qint64 unit) {
    // Half a unit added before the integer division rounds ties up: 1280 bytes give (12800 + 512)
    // / 1024 = 13, shown as "1.3".
    const qint64 tenths = (bytes * 10 + unit / 2) / unit;
    return QString::number(tenths / 10) + u'.' + QString::number(tenths % 10);
}

} // namespace

QString formatAttachmentSize(qint64 bytes) {
    if (bytes < 1024)
        return QCoreApplication::translate("corvane::CardFormats", "%1 B").arg(bytes);
    // The limit tests the bytes before rounding, so 1048575 still shows as "1024.0 KB".
    if (bytes < 1048576)
        return QCoreApplication::translate("corvane::CardFormats", "%1 KB")
            .arg(oneDecimal(bytes, 1024));
    return QCoreApplication::translate("corvane::CardFormats", "%1 MB")
        .arg(oneDecimal(bytes, 1048576));
}

QString removeTitleLine(const QString& text) {
    const qsizetype lineFeed = text.indexOf(u'\n');
    if (lineFeed < 0)
        return {};
    qsizetype start = lineFeed + 1;
    // Line feeds count as space, so "A\n\n  B" gives "B".
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    return text.mid(start);
}

QString formatRevisionTime(const QDateTime& time, const QDateTime& now) {
    const QDateTime local = time.toLocalTime();
    // The C locale writes English month names whatever the user's language.
    const QLocale english = QLocale::c();
    // Both years are local, so a time late on December 31 in UTC may already belong to the next
    // year.
    if (local.date().year() == now.toLocalTime().date().year())
        return english.toString(local, QStringLiteral("MMM d, HH:mm"));
    return english.toString(local, QStringLiteral("MMM d yyyy, HH:mm"));
}

} // namespace corvane
