#include "platform/share/share_facility.h"

#include "common/errors.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

namespace corvane {

QString ShareFacility::stagedName(const QString& name) {
    // The name comes from whichever device added the attachment: only its last part stays, with
    // what Windows refuses in a file name replaced.
    QString base = name.mid(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    for (QChar& c : base)
        if (c.unicode() < 0x20 || QStringView(u"<>:\"|?*").contains(c))
            c = u'_';
    while (base.endsWith(u'.') || base.endsWith(u' '))
        base.chop(1);
    if (base.isEmpty())
        return QStringLiteral("attachment");
    // CON, NUL, COM1 … are devices on Windows, with any extension.
    static const QRegularExpression reserved(
        QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    if (reserved.match(base).hasMatch())
        base.prepend(u'_');
    return base;
}

QString ShareFacility::stageFile(const QByteArray& bytes, const QString& name) {
    const QString folder =
        QDir(QDir::tempPath()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("Unable to create the folder %1").arg(folder).toStdString());
    const QString path = QDir(folder).filePath(stagedName(name));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(
            QStringLiteral("Unable to write %1: %2").arg(path, file.errorString()).toStdString());
    return path;
}

} // namespace corvane
