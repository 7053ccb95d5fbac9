#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace corvane {

// Keeps sealed attachment contents as one file per attachment, "<id>.bin" in
// "Corvane/attachments" under the documents folder. File work runs on the thread pool.
// Every call refuses an id that is not made of ASCII letters, digits and hyphens, or that is a
// Windows device name ("NUL", "COM1", …), before it touches any file, so an id can never point
// outside the folder. On a file system that ignores case, ids that differ only in case share
// one file: callers that must not overwrite compare ids that way.
class AttachmentStorage {
public:
    explicit AttachmentStorage(QString documentsFolder);

    QString folder() const;

    // Replaces the file atomically: a temporary file in the same folder, flushed to disk, then
    // renamed over the target, so a crash never leaves a half-written file under the id.
    QCoro::Task<> write(QString attachmentId, QByteArray bytes) const;
    // The whole file; FileNotFoundError when it is missing.
    QCoro::Task<QByteArray> read(QString attachmentId) const;
    // Deletes the attachments folder and everything in it; the folder above it stays.
    QCoro::Task<> clearAll() const;

private:
    QString m_documentsFolder;
};

} // namespace corvane
