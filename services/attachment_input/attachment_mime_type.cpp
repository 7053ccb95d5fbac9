/*
 * Derives a MIME type from a file name's extension, and a broad kind from a MIME type, without
 * looking at the content. What the table does not accept becomes application/octet-stream, whose
 * kind is "file".
 */
#include "services/attachment_input/attachment_mime_type.h"

namespace corvane {

namespace {

// The flags say under which rule an extension counts: heif is accepted for a new card only, pdf
// for a new revision only. Extensions are in lower case, as the lookup lowers the file's own.
struct KnownType {
    QLatin1StringView extension;
    QLatin1StringView mimeType;
    bool newCard;
    bool newRevision;
};

// One table for both rules.
constexpr KnownType knownTypes[] = {
    {QLatin1StringView("jpg"), QLatin1StringView("image/jpeg"), true, true},
    {QLatin1StringView("jpeg"), QLatin1StringView("image/jpeg"), true, true},
    {QLatin1StringView("png"), QLatin1StringView("image/png"), true, true},
    {QLatin1StringView("gif"), QLatin1StringView("image/gif"), true, true},
    {QLatin1StringView("webp"), QLatin1StringView("image/webp"), true, true},
    {QLatin1StringView("heic"), QLatin1StringView("image/heic"), true, true},
    {QLatin1StringView("heif"), QLatin1StringView("image/heif"), true, false},
    {QLatin1StringView("pdf"), QLatin1StringView("application/pdf"), false, true},
    {QLatin1StringView("txt"), QLatin1StringView("text/plain"), false, true},
    {QLatin1StringView("json"), QLatin1StringView("application/json"), false, true},
};

} // namespace

QString attachmentMimeType(const QString& fileName, FileTyping typing) {
    const QString other = QStringLiteral("application/octet-stream");
    const bool newCard = typing == FileTyping::NewCard;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // dot is -1 without a dot and 0 for ".png"; a revision gets no type for either. A new card
    // goes on, and both "png" and ".png" give image/png, since mid(dot + 1) yields "png" each
    // time.
    if (dot <= 0 && !newCard)
        return other;
    const QString extension = fileName.mid(dot + 1).toLower();
    for (const KnownType& known : knownTypes) {
        if (extension == known.extension && (newCard ? known.newCard : known.newRevision))
            return QString(known.mimeType);
    }
    return other;
}

bool isPictureMimeType(const QString& mimeType) {
    return mimeType.startsWith(QLatin1String("image/"));
}

QString attachmentKind(const QString& mimeType) {
    if (isPictureMimeType(mimeType))
        return QStringLiteral("image");
    if (mimeType == QLatin1String("application/pdf"))
        return QStringLiteral("pdf");
    if (mimeType.startsWith(QLatin1String("text/")))
        return QStringLiteral("text");
    // Matches anywhere in the type, so "application/gzip" is an archive through "zip".
    for (const char* marker : {"zip", "compressed", "archive"}) {
        if (mimeType.contains(QLatin1StringView(marker)))
            return QStringLiteral("archive");
    }
    return QStringLiteral("file");
}

} // namespace corvane
