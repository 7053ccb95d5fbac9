#include "platform/share/share_facility.h"

#include "common/errors.h"

#include <QDir>
#include <QSaveFile>
#include <QUuid>

namespace corvane {

QString ShareFacility::stageFile(const QByteArray& bytes, const QString& name) {
    const QString folder =
        QDir(QDir::tempPath()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("Unable to create the folder %1").arg(folder).toStdString());
    const QString path = QDir(folder).filePath(name);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(
            QStringLiteral("Unable to write %1: %2").arg(path, file.errorString()).toStdString());
    return path;
}

} // namespace corvane
