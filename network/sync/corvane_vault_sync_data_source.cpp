/*
 * Joins sync to the local stores: rows become sync types on the way out, and what a peer sent is
 * checked before it is stored. Vault entries must pass the store's own test, while card revisions
 * and attachments must open with the vault's key; what fails these checks is logged and skipped.
 * Attachment saves share a lock and a set of claimed file names, since each writes a file as well
 * as a row.
 */
#include "network/sync/corvane_vault_sync_data_source.h"

#include "common/background.h"
#include "common/console.h"
#include "common/errors.h"
#include "services/card_codec/corvane_card_codec.h"

#include <map>

namespace corvane {

namespace {

void logSkippedRevision(const CorvaneSyncCardRevision& revision, const QString& reason) {
    consoleLine(QStringLiteral("Corvane sync skipped revision %1/%2 of vault %3: %4")
                    .arg(revision.cardId)
                    .arg(revision.revision)
                    .arg(revision.vaultId, reason));
}

// The rows worth storing: each revision opened with its vault's key (derived once per vault),
// the others logged. Runs off the event loop: a first sync brings thousands.
QList<Card> openableRows(const CorvaneIdentity& identity,
                         QList<CorvaneSyncCardRevision> revisions) {
    std::map<QString, CorvaneVault> vaults;
    QList<Card> rows;
    rows.reserve(revisions.size());
    for (auto& revision : revisions) {
        if (revision.revision >= CardStore::highestRevision) {
            // Stored, it would leave the card no number for its next save.
            logSkippedRevision(revision,
                               QStringLiteral("its number leaves no room for a next revision"));
            continue;
        }
        // Opened on the first revision of each vault and then reused, so a thousand revisions of
        // one vault open it once. This stands outside the try: a failure to open the vault ends
        // the whole save and is not taken for a bad revision.
        auto vault = vaults.find(revision.vaultId);
        if (vault == vaults.end())
            vault = vaults.emplace(revision.vaultId, identity.openVault(revision.vaultId)).first;
        try {
            // Run only to see whether it throws; the decrypted result is dropped, and the row is
            // made from the revision as received.
            vault->second.decrypt(revision.cardId, revision.encryptedData, revision.revision);
        } catch (const CorvaneError&) {
            logSkippedRevision(revision, QStringLiteral("it does not open"));
            continue;
        }
        // Moved last, since the log calls above still need the revision's fields.
        rows.append(std::move(revision).toCard());
    }
    return rows;
}

QList<CorvaneSyncCardRevision> syncRevisions(QList<Card> rows) {
    QList<CorvaneSyncCardRevision> revisions;
    revisions.reserve(rows.size());
    for (auto& row : rows)
        revisions.append(CorvaneSyncCardRevision::fromCard(std::move(row)));
    return revisions;
}

} // namespace

// The identity is held by value so background work can take its own copy; the stores are kept by
// reference and must outlive this object and its running tasks.
CorvaneVaultSyncDataSource::CorvaneVaultSyncDataSource(CorvaneIdentity identity,
                                                       CorvaneVaultStore& vaults, CardStore& cards,
                                                       AttachmentStore& attachments,
                                                       AttachmentStorage& storage)
    : m_identity(std::move(identity))
    , m_vaults(vaults)
    , m_cards(cards)
    , m_attachments(attachments)
    , m_storage(storage) {}

QCoro::Task<QList<CorvaneSyncVault>> CorvaneVaultSyncDataSource::getVaults() {
    const QList<CorvaneVaultInfo> infos = co_await m_vaults.loadAll();
    QList<CorvaneSyncVault> vaults;
    for (const auto& info : infos)
        vaults.append(CorvaneSyncVault::fromVaultInfo(info));
    co_return vaults;
}

// Tests each entry on its own, so a bad one does not hold back the others, then hands the
// remainder to a single saveAll.
QCoro::Task<int> CorvaneVaultSyncDataSource::saveVaults(QList<CorvaneSyncVault> vaults) {
    QList<CorvaneVaultInfo> infos;
    for (auto& vault : vaults) {
        CorvaneVaultInfo info = vault.toVaultInfo();
        if (const auto fault = CorvaneVaultStore::entryFault(info)) {
            // The id may be anything a peer sent: only its start goes to the log.
            const QString id =
                info.vaultId.size() > 40 ? info.vaultId.left(40) + "..." : info.vaultId;
            consoleLine(QStringLiteral("Corvane sync skipped vault %1: %2").arg(id, *fault));
            continue;
        }
        infos.append(std::move(info));
    }
    co_return co_await m_vaults.saveAll(std::move(infos));
}

QCoro::Task<QList<CorvaneSyncCardRevision>>
CorvaneVaultSyncDataSource::getCardRevisions(QString vaultId) {
    co_return syncRevisions(co_await m_cards.getVaultRevisions(std::move(vaultId)));
}

QCoro::Task<QList<CardKey>> CorvaneVaultSyncDataSource::getCardKeys(QString vaultId) {
    co_return co_await m_cards.getVaultRevisionKeys(std::move(vaultId));
}

QCoro::Task<QList<CorvaneSyncCardRevision>>
CorvaneVaultSyncDataSource::getCardRevisions(QString vaultId, QList<CardKey> keys) {
    if (keys.isEmpty())
        co_return QList<CorvaneSyncCardRevision>();
    co_return syncRevisions(
        co_await m_cards.getVaultRevisionsByKeys(std::move(vaultId), std::move(keys)));
}

QCoro::Task<int>
CorvaneVaultSyncDataSource::saveCardRevisions(QList<CorvaneSyncCardRevision> revisions) {
    if (revisions.isEmpty())
        co_return 0;
    // The lambda owns the revisions and a copy of the identity, and is mutable so that the
    // revisions can be moved on.
    auto work = [identity = m_identity, revisions = std::move(revisions)]() mutable {
        return openableRows(identity, std::move(revisions));
    };
    QList<Card> rows = co_await runInBackground(std::move(work));
    if (rows.isEmpty())
        co_return 0;
    co_return co_await m_cards.saveRevisionsIfAbsent(std::move(rows));
}

QCoro::Task<QList<CorvaneSyncMetaAttachment>>
CorvaneVaultSyncDataSource::getAttachmentMetadata(QString vaultId) {
    const QList<Attachment> rows = co_await m_attachments.getVaultAttachments(std::move(vaultId));
    QList<CorvaneSyncMetaAttachment> metas;
    for (const auto& row : rows)
        metas.append(CorvaneSyncMetaAttachment::fromAttachment(row));
    co_return metas;
}

// Lists the attachment ids that the vault's card revisions refer to, in order of first mention and
// without repeats: revisions naming a, b and then b, c give a, b, c. A revision that cannot be
// opened or decoded is passed over, and a vault that cannot be opened gives an empty list.
QCoro::Task<QStringList> CorvaneVaultSyncDataSource::namedAttachmentIds(QString vaultId) {
    QList<Card> rows = co_await m_cards.getVaultRevisions(vaultId);
    if (rows.isEmpty())
        co_return QStringList();
    // Off the event loop: a first sync brings thousands of revisions to open.
    auto work = [identity = m_identity, vaultId, rows = std::move(rows)] {
        QStringList ids;
        QSet<QString> seen;
        try {
            const CorvaneVault vault = identity.openVault(vaultId);
            for (const Card& row : rows) {
                try {
                    const CorvaneCardPayload payload = CorvaneCardCodec::decode(
                        vault.decrypt(row.cardId, row.encryptedData, row.revision));
                    for (const QString& id : payload.attachmentIds)
                        if (!id.isEmpty() && !seen.contains(id)) {
                            seen.insert(id);
                            ids.append(id);
                        }
                } catch (const std::exception&) {
                    // Names nothing: what it refers to still comes with the unnamed ones.
                }
            }
        } catch (const std::exception&) {
        }
        return ids;
    };
    co_return co_await runInBackground(std::move(work));
}

QCoro::Task<QList<CorvaneSyncAttachment>>
CorvaneVaultSyncDataSource::getAttachments(QString vaultId, QSet<QString> except) {
    const QList<CorvaneSyncMetaAttachment> metas = co_await getAttachmentMetadata(vaultId);
    QList<CorvaneSyncAttachment> attachments;
    for (const auto& meta : metas) {
        // Tested before the read, so excluded attachments cost no file access.
        if (except.contains(meta.attachmentId))
            continue;
        CorvaneSyncAttachment attachment = co_await readAttachment(meta);
        attachments.append(std::move(attachment));
    }
    co_return attachments;
}

// Takes the metadata by value, as it must outlast the wait for the file; the id is used for the
// read before the metadata is moved into the result.
QCoro::Task<CorvaneSyncAttachment>
CorvaneVaultSyncDataSource::readAttachment(CorvaneSyncMetaAttachment meta) {
    QByteArray bytes = co_await m_storage.read(meta.attachmentId);
    CorvaneSyncAttachment attachment{std::move(meta), std::move(bytes)};
    co_return attachment;
}

QCoro::Task<bool> CorvaneVaultSyncDataSource::attachmentExists(QString attachmentId,
                                                               QString vaultId) {
    const auto row = co_await m_attachments.getAttachment(std::move(attachmentId));
    co_return row && row->vaultId == vaultId;
}

// Returns true only when this call wrote the file and the row; false covers data that does not
// open, a file being written and an id already held. A failed write raises instead.
QCoro::Task<bool> CorvaneVaultSyncDataSource::saveAttachment(CorvaneSyncAttachment attachment) {
    // Opened before the lock: two saves then open and write at once.
    const CorvaneVault vault = m_identity.openVault(attachment.meta.vaultId);
    auto opening = vault.attachmentOpens(attachment.meta.attachmentId, attachment.encryptedData);
    bool opens = false;
    try {
        // A CorvaneError counts as data that does not open; anything else thrown goes to the
        // caller.
        opens = co_await std::move(opening);
    } catch (const CorvaneError&) {
    }
    if (!opens) {
        consoleLine(QStringLiteral("Corvane sync skipped attachment %1 of vault %2: it does not "
                                   "open")
                        .arg(attachment.meta.attachmentId, attachment.meta.vaultId));
        co_return false;
    }
    // Compared without regard to case: where the file system ignores it, "ABC" is "abc"'s file.
    const QString fileKey = attachment.meta.attachmentId.toLower();
    // Held from the claim test through the row lookup to the claim itself. The lookup waits, so
    // without the lock two saves of one file could both find it free and both write it.
    auto guard = co_await m_saveLock.lock();
    if (m_savingFiles.contains(fileKey)) {
        consoleLine(QStringLiteral("Corvane sync skipped attachment %1 of vault %2: another save "
                                   "writes its file")
                        .arg(attachment.meta.attachmentId, attachment.meta.vaultId));
        co_return false;
    }
    const auto existing =
        co_await m_attachments.getAttachmentSharingFile(attachment.meta.attachmentId);
    // Three cases end here: another id on the same file, such as "ABC" against "abc", and the same
    // id in another vault are logged; the same id in the same vault is already held and is left as
    // it is, without a log line.
    if (existing) {
        if (existing->attachmentId != attachment.meta.attachmentId)
            consoleLine(QStringLiteral("Corvane sync skipped attachment %1 of vault %2: its file "
                                       "would be that of attachment %3")
                            .arg(attachment.meta.attachmentId, attachment.meta.vaultId,
                                 existing->attachmentId));
        else if (existing->vaultId != attachment.meta.vaultId)
            consoleLine(QStringLiteral("Corvane sync skipped attachment %1 of vault %2: the id "
                                       "belongs to another vault")
                            .arg(attachment.meta.attachmentId, attachment.meta.vaultId));
        co_return false;
    }
    // The file is written outside the lock, so saves of different files overlap their writes
    // to disk; the claim keeps any other save off this one until its row is stored.
    m_savingFiles.insert(fileKey);
    guard.release();
    std::exception_ptr failure;
    try {
        Attachment row = attachment.meta.toAttachment();
        // The file goes first: if the write fails, no row is stored for it, and a later save can
        // try the id again.
        co_await m_storage.write(attachment.meta.attachmentId, std::move(attachment.encryptedData));
        co_await m_attachments.saveAttachment(std::move(row));
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached on success and failure alike; a claim left behind would turn away later saves of
    // this file.
    m_savingFiles.remove(fileKey);
    if (failure)
        std::rethrow_exception(failure);
    co_return true;
}

} // namespace corvane
