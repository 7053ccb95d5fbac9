#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace corvane::cli {

// The lock of a documents folder, held by the process that syncs into it: the node (`serve`)
// or a `sync now` with no node running. `reset` must hold it while it erases, so that nothing
// syncs the erased data straight back.

// Nothing when another process holds it.
std::unique_ptr<QLockFile> tryLockFolder(const QString& documentsFolder);
// StateError "Another Corvane node or sync is running for <folder>" when another process holds it.
std::unique_ptr<QLockFile> lockFolder(const QString& documentsFolder);

} // namespace corvane::cli
