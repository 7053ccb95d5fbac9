#include "features/cards/card_formats.h"

#include "services/card_service/card_title.h"

#include <QHash>
#include <QLocale>

#include <cmath>

namespace corvane {

namespace {

// One decimal, halves rounded up (printf rounds halves to even on exact binary halves).
QString oneDecimal(qint64 bytes, qint64 unit) {
    const qint64 tenths = (bytes * 10 + unit / 2) / unit;
    return QString::number(tenths / 10) + u'.' + QString::number(tenths % 10);
}

} // namespace

QString formatAttachmentSize(qint64 bytes) {
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return oneDecimal(bytes, 1024) + QStringLiteral(" KB");
    return oneDecimal(bytes, 1048576) + QStringLiteral(" MB");
}

QString detailMimeType(const QString& fileName) {
    static const QHash<QString, QString> types = {
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
    };
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0)
        return QStringLiteral("application/octet-stream");
    return types.value(fileName.mid(dot + 1).toLower(), QStringLiteral("application/octet-stream"));
}

QString removeTitleLine(const QString& text) {
    const qsizetype lineFeed = text.indexOf(u'\n');
    if (lineFeed < 0)
        return {};
    qsizetype start = lineFeed + 1;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    return text.mid(start);
}

QString titleOrUntitled(const QString& text) {
    const QString title = extractCardTitle(text);
    return title.isEmpty() ? QStringLiteral("Untitled") : title;
}

QString formatRevisionTime(const QDateTime& time, const QDateTime& now) {
    const QDateTime local = time.toLocalTime();
    // The C locale writes English month names whatever the user's language.
    const QLocale english = QLocale::c();
    if (local.date().year() == now.toLocalTime().date().year())
        return english.toString(local, QStringLiteral("MMM d, HH:mm"));
    return english.toString(local, QStringLiteral("MMM d yyyy, HH:mm"));
}

bool isPictureMimeType(const QString& mimeType) {
    return mimeType.startsWith(QLatin1String("image/"));
}

QString pickedAttachmentKind(const QString& mimeType) {
    if (isPictureMimeType(mimeType))
        return QStringLiteral("image");
    if (mimeType == QStringLiteral("application/pdf"))
        return QStringLiteral("pdf");
    return QStringLiteral("file");
}

QString fileAttachmentKind(const QString& mimeType) {
    if (mimeType == QStringLiteral("application/pdf"))
        return QStringLiteral("pdf");
    if (mimeType.startsWith(QStringLiteral("text/")))
        return QStringLiteral("text");
    for (const char* marker : {"zip", "compressed", "archive"}) {
        if (mimeType.contains(QLatin1StringView(marker)))
            return QStringLiteral("archive");
    }
    return QStringLiteral("file");
}

} // namespace corvane
