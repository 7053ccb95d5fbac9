#include "services/attachment_input/attachment_mime_type.h"

#include <QHash>

namespace corvane {

QString attachmentMimeType(const QString& fileName) {
    static const QHash<QString, QString> types = {
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("heif"), QStringLiteral("image/heif")},
    };
    const QString extension = fileName.mid(fileName.lastIndexOf(u'.') + 1).toLower();
    return types.value(extension, QStringLiteral("application/octet-stream"));
}

} // namespace corvane
