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
    QCoro::Task<QList<Attachment>> getVaultAttachments(QString vaultId);
    QCoro::Task<> clearAll();

private:
    std::shared_ptr<AppDatabase> m_database;
};

} // namespace corvane
