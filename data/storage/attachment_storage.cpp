/*
 * Turns an attachment id into a path and writes, reads or deletes what lies there. Each coroutine
 * computes its paths, which for `write` and `read` includes checking the id, before it hands a
 * lambda to `runInBackground`. The lambda owns copies of all it needs and never touches the
 * `AttachmentStorage` object. A refused id or a failed file operation is thrown, and the caller
 * meets it when awaiting the task.
 */
#include "data/storage/attachment_storage.h"

#include "common/background.h"
#include "common/errors.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace corvane {

namespace {

bool isValidAttachmentId(const QString& id) {
    // Needed on its own: `std::all_of` is true for an empty range.
    if (id.isEmpty())
        return false;
    // The ASCII bound is needed because `isLetterOrNumber` accepts letters of every script: "é"
    // (233) fails here. Dots and slashes fail too, so "../x" is refused.
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        return c.unicode() < 128 && (c.isLetterOrNumber() || c == u'-');
    });
}

// Windows opens a device for these names in any letter case, whatever extension follows
// ("NUL.bin" is NUL): such an id names no file of its own.
bool isReservedDeviceName(const QString& id) {
    const QString base = id.section(u'.', 0, 0).toUpper();
    static const QStringList names = {QStringLiteral("CON"), QStringLiteral("PRN"),
                                      QStringLiteral("AUX"), QStringLiteral("NUL")};
    if (names.contains(base))
        return true;
    // "COM1" and "lpt9" are refused; "COM10" has five characters and "COMA" ends in no digit, so
    // both pass.
    return base.size() == 4 && (base.startsWith(u"COM") || base.startsWith(u"LPT")) &&
           base.at(3).isDigit();
}

QString filePath(const QString& folder, const QString& attachmentId) {
    if (!isValidAttachmentId(attachmentId))
        throw ArgumentError("attachmentId", "must contain only letters, digits and hyphens");
    if (isReservedDeviceName(attachmentId))
        throw ArgumentError("attachmentId", "must not be a device name");
    return QDir(folder).filePath(attachmentId + QStringLiteral(".bin"));
}

void ensureFolder(const QString& folder) {
    // `mkpath` also succeeds when the folder already exists, so this can run before every write.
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
        // `QSaveFile` opens its temporary file beside the target, so the folder must exist first;
        // `clearAll` may have removed it.
        ensureFolder(folder);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw FileError(failure("write", file));
        // After a short write `commit` is not called, and the destructor discards the temporary
        // file, leaving the old target in place.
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
        // `readAll` has no failure result of its own; only `error` tells a broken read from a
        // short or empty file.
        if (file.error() != QFileDevice::NoError)
            throw FileError(failure("read", file));
        return bytes;
    };
    co_return co_await runInBackground(std::move(work));
}

QCoro::Task<> AttachmentStorage::clearAll() const {
    auto work = [folder = folder()] {
        QDir dir(folder);
        // A missing folder counts as already cleared.
        if (dir.exists() && !dir.removeRecursively())
            throw FileError("Cannot remove folder " + folder.toStdString());
    };
    co_await runInBackground(std::move(work));
}

} // namespace corvane
