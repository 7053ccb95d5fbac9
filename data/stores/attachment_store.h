#pragma once

#include "data/database/app_database.h"
#include "data/tables/attachment.h"

#include <QCoroTask>
#include <QList>

#include <memory>
#include <optional>

namespace corvane {

// Writes and queries attachment metadata; the sealed contents are files (AttachmentStorage).
class AttachmentStore {
public:
    explicit AttachmentStore(std::shared_ptr<AppDatabase> database);

    // Inserts the row; an existing attachment id fails with the database's constraint error.
    QCoro::Task<> saveAttachment(Attachment attachment);
    QCoro::Task<std::optional<Attachment>> getAttachment(QString attachmentId);
    // The row whose id equals `attachmentId` ignoring ASCII case (the exact one first): on a
    // file system that ignores case, its file is the one `attachmentId` would name.
    QCoro::Task<std::optional<Attachment>> getAttachmentSharingFile(QString attachmentId);
    QCoro::Task<QList<Attachment>> getVaultAttachments(QString vaultId);
    QCoro::Task<> clearAll();

private:
    std::shared_ptr<AppDatabase> m_database;
};

} // namespace corvane
