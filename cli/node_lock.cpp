#include "cli/node_lock.h"

#include "common/errors.h"

#include <QDir>

namespace corvane::cli {

std::unique_ptr<QLockFile> tryLockFolder(const QString& documentsFolder) {
    const QDir folder(QDir(documentsFolder).filePath(QStringLiteral("Corvane")));
    if (!folder.mkpath(QStringLiteral(".")))
        throw FileError("Cannot create " + QDir::toNativeSeparators(folder.path()).toStdString());
    auto lock = std::make_unique<QLockFile>(folder.filePath(QStringLiteral("node.lock")));
    // A live node holds it for days, so never by age; a dead process's lock is still taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

std::unique_ptr<QLockFile> lockFolder(const QString& documentsFolder) {
    auto lock = tryLockFolder(documentsFolder);
    if (!lock)
        throw StateError("Another Corvane node or sync is running for " +
                         QDir::toNativeSeparators(documentsFolder).toStdString());
    return lock;
}

} // namespace corvane::cli
