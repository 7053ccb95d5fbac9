#include "data/storage/attachment_storage.h"

#include "common/background.h"
#include "common/errors.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace corvane {

namespace {

bool isValidAttachmentId(const QString& id) {
    if (id.isEmpty())
        return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        return c.unicode() < 128 && (c.isLetterOrNumber() || c == u'-');
    });
}

QString filePath(const QString& folder, const QString& attachmentId) {
    if (!isValidAttachmentId(attachmentId))
        throw ArgumentError("attachmentId", "must contain only letters, digits and hyphens");
    return QDir(folder).filePath(attachmentId + QStringLiteral(".bin"));
}

void ensureFolder(const QString& folder) {
    if (!QDir().mkpath(folder))
        throw FileError("Cannot create folder " + folder.toStdString());
}

std::string failure(const char* action, const QFileDevice& file) {
    return std::string("Cannot ") + action + ' ' + file.fileName().toStdString() + ": " +
           file.errorString().toStdString();
}

} // namespace

AttachmentStorage::AttachmentStorage(QString documentsFolder)
    : m_documentsFolder(std::move(documentsFolder)) {}

QString AttachmentStorage::folder() const {
    return QDir(m_documentsFolder).filePath(QStringLiteral("Corvane/attachments"));
}

QCoro::Task<> AttachmentStorage::write(QString attachmentId, QByteArray bytes) const {
    auto work = [folder = folder(), path = filePath(folder(), attachmentId),
                 bytes = std::move(bytes)]() mutable {
        ensureFolder(folder);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw FileError(failure("write", file));
        if (file.write(bytes) != bytes.size() || !file.commit())
            throw FileError(failure("write", file));
        bytes = QByteArray(); // a large buffer is freed here, not on the caller's thread
    };
    co_await runInBackground(std::move(work));
}

QCoro::Task<QByteArray> AttachmentStorage::read(QString attachmentId) const {
    auto work = [path = filePath(folder(), attachmentId)] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (!file.exists())
                throw FileNotFoundError(failure("read", file));
            throw FileError(failure("read", file));
        }
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw FileError(failure("read", file));
        return bytes;
    };
    co_return co_await runInBackground(std::move(work));
}

QCoro::Task<> AttachmentStorage::clearAll() const {
    auto work = [folder = folder()] {
        QDir dir(folder);
        if (dir.exists() && !dir.removeRecursively())
            throw FileError("Cannot remove folder " + folder.toStdString());
    };
    co_await runInBackground(std::move(work));
}

} // namespace corvane
