#pragma once

#include "common/transfer_control.h"
#include "corvane_crypto/src/identity/corvane_identity.h"
#include "network/sync/corvane_sync_attachment.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace corvane {

class AttachmentStorage;
class AttachmentStore;
class CardStore;
class CorvaneVaultStore;
class CorvaneVaultSyncDataSource;

// What a backup holds, or what a restore read or added.
struct BackupCounts {
    qint64 vaults = 0;
    qint64 revisions = 0;
    qint64 attachments = 0;
    qint64 bytes = 0; // sealed revision and attachment bytes
};

struct RestoreResult {
    BackupCounts read;  // intact records in the file
    BackupCounts added; // those this device did not hold yet; bytes: of the added attachments
    // Records the file announced that did not read: damaged, or lost where the file ends
    // early. Records that read but do not open with their vault's key are only not added.
    qint64 unreadable = 0;
    bool complete = false; // the file's closing record was read
};

// Writes every vault of the identity to one file and merges such a file back, as a sync
// does: only what is missing is added, and every record is opened with its vault's key
// first. The format is described in docs/backup.md. Borrows the stores from their owner.
class BackupService {
public:
    BackupService(CorvaneIdentity identity, CorvaneVaultStore& vaults, CardStore& cards,
                  AttachmentStore& attachments, AttachmentStorage& storage,
                  CorvaneVaultSyncDataSource& received);

    // Writes through a temporary file beside `path`, renamed only once complete: a failed or
    // cancelled backup leaves nothing under that name. CancelledError, FileError.
    QCoro::Task<BackupCounts> create(QString path, std::shared_ptr<TransferControl> control);
    // FormatError "This file is not a Corvane backup." / "This backup was made by a newer
    // version of Corvane."; StateError "This backup belongs to another identity.";
    // CancelledError (what was added stays); FileError.
    QCoro::Task<RestoreResult> restore(QString path, std::shared_ptr<TransferControl> control);

private:
    // The sealed bytes stored when the attachment was new and opened; else 0.
    QCoro::Task<qint64> _restoreAttachment(CorvaneSyncAttachment attachment);

    CorvaneIdentity m_identity;
    CorvaneVaultStore& m_vaults;
    CardStore& m_cards;
    AttachmentStore& m_attachments;
    AttachmentStorage& m_storage;
    CorvaneVaultSyncDataSource& m_received;
};

} // namespace corvane
