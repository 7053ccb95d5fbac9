#pragma once

#include "common/async_mutex.h"
#include "corvane_crypto/src/identity/corvane_identity.h"
#include "corvane_crypto/src/vault_store/corvane_vault_store.h"
#include "data/storage/attachment_storage.h"
#include "data/stores/attachment_store.h"
#include "data/stores/card_store.h"
#include "network/sync/corvane_sync_attachment.h"
#include "network/sync/corvane_sync_card_revision.h"
#include "network/sync/corvane_sync_meta_attachment.h"
#include "network/sync/corvane_sync_vault.h"

#include <QCoroTask>
#include <QList>
#include <QSet>

namespace corvane {

// The one place where sync reads and writes the local stores. Revisions and attachment
// contents are kept exactly as their author sealed them, but a received one is first opened
// with its vault's key: anyone on the LAN can claim the owner id, and a row that does not open
// would otherwise travel to every device. Borrows the four stores from their owner.
class CorvaneVaultSyncDataSource {
public:
    CorvaneVaultSyncDataSource(CorvaneIdentity identity, CorvaneVaultStore& vaults,
                               CardStore& cards, AttachmentStore& attachments,
                               AttachmentStorage& storage);

    // Every registry entry, in registry order.
    QCoro::Task<QList<CorvaneSyncVault>> getVaults();
    // Replaces the entry with the same vault id in place, or appends, for every entry a local
    // `create` could have made (`CorvaneVaultStore::entryFault`; the others are skipped with a
    // console line), in one registry write. The number of new or changed entries.
    QCoro::Task<int> saveVaults(QList<CorvaneSyncVault> vaults);
    // Card id ascending, then revision descending.
    QCoro::Task<QList<CorvaneSyncCardRevision>> getCardRevisions(QString vaultId);
    // The keys of the vault's stored revisions, in `getCardRevisions` order, without their data.
    QCoro::Task<QList<CardKey>> getCardKeys(QString vaultId);
    // The vault's revisions with those keys, in the order given; unknown keys are left out.
    QCoro::Task<QList<CorvaneSyncCardRevision>> getCardRevisions(QString vaultId,
                                                                 QList<CardKey> keys);
    // Stores the revisions that are not stored yet (by card id, device id and revision) in
    // one transaction; the number stored. A revision numbered `CardStore::highestRevision`, or
    // one that does not open with its vault's key, is skipped with a console line.
    QCoro::Task<int> saveCardRevisions(QList<CorvaneSyncCardRevision> revisions);
    QCoro::Task<QList<CorvaneSyncMetaAttachment>> getAttachmentMetadata(QString vaultId);
    // The attachment ids that the vault's stored revisions name, each once, in the order first
    // met. Revisions that do not open or decode name nothing.
    QCoro::Task<QStringList> namedAttachmentIds(QString vaultId);
    // Every attachment of the vault with its sealed bytes, except the ids in `except`, whose
    // files are not read.
    QCoro::Task<QList<CorvaneSyncAttachment>> getAttachments(QString vaultId,
                                                             QSet<QString> except = {});
    // One attachment's sealed bytes with its metadata.
    QCoro::Task<CorvaneSyncAttachment> readAttachment(CorvaneSyncMetaAttachment meta);
    // True when a row with the id exists in that vault.
    QCoro::Task<bool> attachmentExists(QString attachmentId, QString vaultId);
    // Stores file, then row, unless the id exists in any vault, compared without regard to
    // case: an id of another vault, or one that differs from a stored id only in case, is
    // skipped with a console line, as its file and row belong to that attachment; so is one
    // whose file another save is writing. Contents that do not open with the vault's key are
    // skipped with a console line too. Saves of different files write at once. True when
    // stored.
    QCoro::Task<bool> saveAttachment(CorvaneSyncAttachment attachment);

private:
    CorvaneIdentity m_identity;
    CorvaneVaultStore& m_vaults;
    CardStore& m_cards;
    AttachmentStore& m_attachments;
    AttachmentStorage& m_storage;
    // A save checks and claims its file under the lock; no other save touches a claimed file
    // (ids compared without regard to case) until its row is stored.
    AsyncMutex m_saveLock;
    QSet<QString> m_savingFiles;
};

} // namespace corvane
