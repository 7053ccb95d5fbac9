/*
 * Writes the stored vaults, card revisions and attachments to a backup file, and merges such a
 * file back into the stores. A backup first lists what is there, then writes a start record, the
 * vaults, the revisions and attachments of each vault, and an end record with the counts really
 * written. A restore checks the header against this identity, then reads batches, sorts their
 * records by type and stores them through m_received. File work runs in the background, one call
 * at a time for each reader or writer, while a TransferControl takes progress and is asked about
 * cancelling.
 */
#include "app/backup/backup_service.h"

#include "app/backup/backup_file_reader.h"
#include "app/backup/backup_file_writer.h"
#include "common/background.h"
#include "common/console.h"
#include "corvane_crypto/src/bytes/bytes.h"
#include "corvane_crypto/src/crypto/corvane_crypto_core.h"
#include "corvane_crypto/src/vault_store/corvane_vault_store.h"
#include "data/storage/attachment_storage.h"
#include "data/stores/attachment_store.h"
#include "data/stores/card_store.h"
#include "network/sync/corvane_vault_sync_data_source.h"
#include "network/sync/sync_time.h"

#include <cstring>
#include <deque>

namespace corvane {

namespace {

// Card revisions loaded at once for a backup; in a restore, the most records of any type in one
// batch.
constexpr qsizetype revisionBatch = 256;
constexpr qint64 batchBytes = 1 << 20;
// Attachments stored at once during a restore: one is checked while the other is written. More
// gain little on two cores and hold more memory.
constexpr std::size_t attachmentsAtOnce = 2;
// Until the first batch tells, a revision is taken to be this large.
constexpr qint64 guessedRevisionSize = 512;

// The type stands first because ordered_json keeps the order of insertion. A member of that name
// in `members` would replace it.
nlohmann::ordered_json typed(const char* type, const nlohmann::ordered_json& members) {
    nlohmann::ordered_json body = {{"type", type}};
    body.update(members);
    return body;
}

// The start record carries planned counts and an estimate of the bytes, the end record what was
// written.
nlohmann::ordered_json countsBody(const char* type, const BackupCounts& counts) {
    return {{"type", type},
            {"vaults", counts.vaults},
            {"revisions", counts.revisions},
            {"attachments", counts.attachments},
            {"bytes", counts.bytes}};
}

// The encrypted data is not in the JSON: it follows the box, and sealedSize tells the reader how
// many bytes to take.
nlohmann::ordered_json revisionBody(const Card& row) {
    return {{"type", "revision"},
            {"vaultId", row.vaultId.toStdString()},
            {"cardId", row.cardId.toStdString()},
            {"revision", row.revision},
            {"createdAt", syncTimeToString(row.createdAt).toStdString()},
            {"deviceId", row.deviceId.toStdString()},
            {"deviceName", row.deviceName.toStdString()},
            {"sealedSize", row.encryptedData.size()}};
}

// The number of records the file should hold: 2 vaults, 300 revisions and 5 attachments give 307.
// The start and end records are not counted, and one missing or malformed count makes the whole
// sum unknown.
std::optional<qint64> announced(const nlohmann::ordered_json& body) {
    qint64 total = 0;
    for (const char* key : {"vaults", "revisions", "attachments"}) {
        const auto member = body.find(key);
        // The parser gives an unsigned number for whole numbers without a minus sign, so negative
        // counts, fractions and text are refused here.
        if (member == body.end() || !member->is_number_unsigned())
            return std::nullopt;
        total += member->get<qint64>();
    }
    return total;
}

backup::OwnerKeyBytes ownerKeyBytes(const QString& ownerId) {
    const QByteArray bytes = hexToBytes(ownerId);
    backup::OwnerKeyBytes key{};
    // The copy below takes exactly 32 bytes, so an id of any other length must stop here.
    if (bytes.size() != qsizetype(key.size()))
        throw StateError("Invalid owner id");
    std::memcpy(key.data(), bytes.constData(), key.size());
    return key;
}

// What a backup means to write for one vault. Revisions are held as keys only, and their rows are
// loaded batch by batch, so memory does not grow with all their data.
struct VaultPlan {
    QString vaultId;
    QList<CardKey> revisions;
    QList<Attachment> attachments;
};

} // namespace

BackupService::BackupService(CorvaneIdentity identity, CorvaneVaultStore& vaults, CardStore& cards,
                             AttachmentStore& attachments, AttachmentStorage& storage,
                             CorvaneVaultSyncDataSource& received)
    : m_identity(std::move(identity))
    , m_vaults(vaults)
    , m_cards(cards)
    , m_attachments(attachments)
    , m_storage(storage)
    , m_received(received) {}

// Path and control are taken by value, so they live in the coroutine while it waits. If anything
// throws before the commit, the writer is dropped and nothing new appears under `path`.
QCoro::Task<BackupCounts> BackupService::create(QString path,
                                                std::shared_ptr<TransferControl> control) {
    if (!control)
        control = std::make_shared<TransferControl>();
    // What is stored now; what arrives while writing waits for the next backup.
    const QList<CorvaneVaultInfo> vaults = co_await m_vaults.loadAll();
    QList<VaultPlan> plans;
    BackupCounts planned{vaults.size(), 0, 0, 0};
    // Attachment bytes still to come. Each attachment is taken off later by the same amount it
    // adds here, whether written or left out, so this falls to 0 by the end.
    qint64 attachmentBytes = 0;
    for (const auto& vault : vaults) {
        VaultPlan plan;
        plan.vaultId = vault.vaultId;
        plan.revisions = co_await m_cards.getVaultRevisionKeys(vault.vaultId);
        plan.attachments = co_await m_attachments.getVaultAttachments(vault.vaultId);
        planned.revisions += plan.revisions.size();
        planned.attachments += plan.attachments.size();
        for (const auto& attachment : plan.attachments)
            attachmentBytes += attachment.size + CorvaneCryptoCore::minBoxSize;
        plans.append(std::move(plan));
    }
    control->checkCancelled();

    // The owner id is converted while the lambda is built, so an invalid one throws before any
    // file is opened.
    auto open = [path, rootKey = m_identity.rootKey(),
                 owner = ownerKeyBytes(m_identity.ownerId())] {
        return std::make_shared<backup::BackupFileWriter>(path, rootKey, owner);
    };
    std::shared_ptr<backup::BackupFileWriter> writer = co_await runInBackground(std::move(open));
    auto& file = *writer;

    BackupCounts written;
    qint64 revisionsLeft = planned.revisions;
    qint64 revisionBytes = 0;
    // The total is an estimate until every revision was read: rows say nothing of their size.
    const auto report = [&] {
        // After 256 revisions with 256000 bytes the average is 1000, so 744 revisions left count
        // as 744000 bytes. Frames and JSON are not in the average, which makes it slightly low.
        const qint64 perRevision =
            written.revisions > 0 ? revisionBytes / written.revisions : guessedRevisionSize;
        control->report(file.bytesWritten(),
                        file.bytesWritten() + revisionsLeft * perRevision + attachmentBytes);
    };
    planned.bytes = attachmentBytes + planned.revisions * guessedRevisionSize;
    // This lambda and those below borrow locals of the coroutine, so each must be awaited before
    // these change or go out of scope.
    auto head = [&file, &planned, &vaults] {
        file.write(countsBody("start", planned));
        for (const auto& vault : vaults)
            file.write(typed("vault", CorvaneSyncVault::fromVaultInfo(vault).toJson()));
    };
    co_await runInBackground(std::move(head));
    written.vaults = vaults.size();
    report();

    for (auto& plan : plans) {
        for (qsizetype at = 0; at < plan.revisions.size(); at += revisionBatch) {
            control->checkCancelled();
            // The last batch is simply shorter: 600 keys give 256, 256 and 88.
            QList<CardKey> keys = plan.revisions.mid(at, revisionBatch);
            revisionsLeft -= keys.size();
            QList<Card> rows =
                co_await m_cards.getVaultRevisionsByKeys(plan.vaultId, std::move(keys));
            auto write = [&file, &rows, &revisionBytes] {
                for (const Card& row : rows) {
                    file.write(revisionBody(row), row.encryptedData);
                    revisionBytes += row.encryptedData.size();
                }
            };
            co_await runInBackground(std::move(write));
            // Counts the rows that came back, not the keys asked for, so the end record holds true
            // even if a revision is gone by now.
            written.revisions += rows.size();
            report();
        }

        // The next file is read while this one is written.
        QCoro::Task<QByteArray> reading;
        if (!plan.attachments.isEmpty())
            reading = m_storage.read(plan.attachments.constFirst().attachmentId);
        for (qsizetype i = 0; i < plan.attachments.size(); ++i) {
            const Attachment& row = plan.attachments.at(i);
            // The task is moved out before `reading` is refilled. At most two attachments are thus
            // in memory, the one being written and the one read ahead.
            QCoro::Task<QByteArray> current = std::move(reading);
            if (i + 1 < plan.attachments.size())
                reading = m_storage.read(plan.attachments.at(i + 1).attachmentId);
            control->checkCancelled();
            QByteArray sealed;
            try {
                sealed = co_await std::move(current);
            } catch (const FileNotFoundError&) {
                consoleLine(QStringLiteral("Corvane backup left out attachment %1 of vault %2: "
                                           "its file is missing")
                                .arg(row.attachmentId, row.vaultId));
                // A missing file does not fail the backup. It is not added to `written`, so the
                // end record leaves it out and a restore does not report it as unreadable.
                attachmentBytes -= row.size + CorvaneCryptoCore::minBoxSize;
                continue;
            }
            auto write = [&file, &row, &sealed] {
                nlohmann::ordered_json body =
                    typed("attachment", CorvaneSyncMetaAttachment::fromAttachment(row).toJson());
                // The size of the bytes actually read, not row.size: the reader finds the tag and
                // the next record by it.
                body["sealedSize"] = sealed.size();
                file.write(body, sealed);
            };
            co_await runInBackground(std::move(write));
            ++written.attachments;
            written.bytes += sealed.size();
            attachmentBytes -= row.size + CorvaneCryptoCore::minBoxSize;
            report();
        }
    }
    written.bytes += revisionBytes;
    // The last point to cancel before the file takes its final name.
    control->checkCancelled();
    auto finish = [&file, &written] {
        // The end record must be the last one: a restore takes it as the sign that the file is
        // complete.
        file.write(countsBody("end", written));
        file.commit();
    };
    co_await runInBackground(std::move(finish));
    control->report(file.bytesWritten(), file.bytesWritten());
    co_return written;
}

// Merges the backup into what is stored. Damaged records do not stop it but are counted in the
// result, while an exception from the stores does, and batches saved before then are not taken
// back.
QCoro::Task<RestoreResult> BackupService::restore(QString path,
                                                  std::shared_ptr<TransferControl> control) {
    if (!control)
        control = std::make_shared<TransferControl>();
    auto open = [path] { return std::make_shared<backup::BackupFileReader>(path); };
    std::shared_ptr<backup::BackupFileReader> reader = co_await runInBackground(std::move(open));
    if (reader->header().version > backup::version)
        throw FormatError("This backup was made by a newer version of Corvane.");
    // Tested before any record is read: under another identity's root key no record would open,
    // and the whole file would look damaged.
    if (reader->header().ownerKey != ownerKeyBytes(m_identity.ownerId()))
        throw StateError("This backup belongs to another identity.");
    reader->useRootKey(m_identity.rootKey());

    RestoreResult result;
    std::optional<qint64> announcedAtStart;
    std::optional<qint64> announcedAtEnd;
    qint64 badRecords = 0; // authentic, yet contents damaged or fields unreadable
    QList<CorvaneSyncVault> vaults;
    QList<CorvaneSyncCardRevision> revisions;
    QList<CorvaneSyncAttachment> attachments;

    // The next batch is read while this one is stored.
    const auto readBatch = [reader] {
        // The lambda shares ownership of the reader, so a read still running when the restore ends
        // by an exception keeps it alive. A new read starts only after the last was awaited, as
        // the reader allows one call at a time.
        auto read = [reader] { return reader->next(revisionBatch, batchBytes); };
        return runInBackground(std::move(read));
    };
    QCoro::Task<QList<backup::ReadRecord>> reading = readBatch();
    std::deque<QCoro::Task<qint64>> pendingSaves;
    while (true) {
        QList<backup::ReadRecord> batch = co_await std::move(reading);
        // The empty batch still passes through the rest of the loop, which has nothing to store
        // then but reports progress once more.
        const bool atEnd = batch.isEmpty();
        if (!atEnd)
            reading = readBatch();
        control->checkCancelled();
        for (auto& record : batch) {
            const std::string type = record.body.value("type", std::string());
            if (type == "start") {
                announcedAtStart = announced(record.body);
                continue;
            }
            if (type == "end") {
                announcedAtEnd = announced(record.body);
                // The file counts as complete even when the counts in its end record cannot be
                // read.
                result.complete = true;
                continue;
            }
            if (type != "vault" && type != "revision" && type != "attachment")
                continue; // a later version's record
            if (!record.contentsIntact) {
                // The record is dropped whole, so a body is not stored with contents that failed
                // their tag.
                ++badRecords;
                continue;
            }
            try {
                if (type == "vault") {
                    CorvaneSyncVault vault = CorvaneSyncVault::fromJson(record.body);
                    // Counted before the owner is compared: a vault of another owner was read
                    // intact and is not unreadable, though it is not stored.
                    ++result.read.vaults;
                    if (vault.ownerId == m_identity.ownerId())
                        vaults.append(std::move(vault));
                } else if (type == "revision") {
                    // The encrypted bytes came after the box, not in the JSON. An empty array
                    // fills the member for the parse, and the real bytes are moved in afterwards.
                    record.body["encryptedData"] = nlohmann::ordered_json::array();
                    CorvaneSyncCardRevision revision =
                        CorvaneSyncCardRevision::fromJson(record.body);
                    revision.encryptedData = std::move(record.contents);
                    ++result.read.revisions;
                    result.read.bytes += revision.encryptedData.size();
                    revisions.append(std::move(revision));
                } else {
                    attachments.append(
                        CorvaneSyncAttachment{CorvaneSyncMetaAttachment::fromJson(record.body),
                                              std::move(record.contents)});
                    ++result.read.attachments;
                    result.read.bytes += attachments.constLast().encryptedData.size();
                }
            } catch (const FormatError&) {
                // Only a FormatError is taken as a bad record; other exceptions end the restore.
                ++badRecords;
            }
        }
        // Vaults first, so that a restored vault lists its cards as they arrive.
        if (!vaults.isEmpty()) {
            // The exchange leaves the list empty for the next batch and gives this one to the
            // save.
            QList<CorvaneSyncVault> saving = std::exchange(vaults, {});
            const int saved = co_await m_received.saveVaults(std::move(saving));
            result.added.vaults += saved;
        }
        if (!revisions.isEmpty()) {
            QList<CorvaneSyncCardRevision> saving = std::exchange(revisions, {});
            const int saved = co_await m_received.saveCardRevisions(std::move(saving));
            result.added.revisions += saved;
        }
        // Across batches, one is checked while the other is written, and their flushes to disk
        // overlap.
        for (auto& attachment : attachments) {
            // A task runs as soon as it is made. With attachments A, B and C, A and B start, A is
            // awaited, C starts and B is awaited; C stays pending for the next batch or the loop
            // at the end.
            pendingSaves.push_back(_restoreAttachment(std::move(attachment)));
            if (pendingSaves.size() == attachmentsAtOnce) {
                QCoro::Task<qint64> earliest = std::move(pendingSaves.front());
                pendingSaves.pop_front();
                const qint64 added = co_await std::move(earliest);
                // 0 means that nothing was added: the attachment was already held or was not
                // saved.
                result.added.attachments += added > 0 ? 1 : 0;
                result.added.bytes += added;
            }
        }
        attachments.clear();
        control->report(reader->position(), reader->size());
        if (atEnd)
            break;
    }
    // Fewer than attachmentsAtOnce can still be pending here. They must be awaited for their
    // counts, and for a failure to reach the caller.
    while (!pendingSaves.empty()) {
        QCoro::Task<qint64> earliest = std::move(pendingSaves.front());
        pendingSaves.pop_front();
        const qint64 added = co_await std::move(earliest);
        result.added.attachments += added > 0 ? 1 : 0;
        result.added.bytes += added;
    }

    const qint64 intact = result.read.vaults + result.read.revisions + result.read.attachments;
    // The end record is preferred because it leaves out attachments whose files were missing. If
    // it tells 307 and 305 were read, 2 are unreadable. Without either total, the damaged places
    // and bad records are the best count there is.
    if (const auto total = announcedAtEnd ? announcedAtEnd : announcedAtStart)
        result.unreadable = std::max<qint64>(*total - intact, 0);
    else
        result.unreadable = reader->damagedPlaces() + badRecords;
    // A file that ends right after its header shows no damage and no counts, yet must not pass for
    // a full restore.
    if (!result.complete && result.unreadable == 0 && !announcedAtStart)
        result.unreadable = 1; // cut off, and nothing tells how much is missing
    control->report(reader->size(), reader->size());
    co_return result;
}

// Gives the number of bytes added, or 0 if none were. An attachment already held is left as it is
// and not written again.
QCoro::Task<qint64> BackupService::_restoreAttachment(CorvaneSyncAttachment attachment) {
    // Taken now, because the attachment is moved away before the result is known.
    const qint64 size = attachment.encryptedData.size();
    const bool held =
        co_await m_received.attachmentExists(attachment.meta.attachmentId, attachment.meta.vaultId);
    if (held)
        co_return 0;
    const bool saved = co_await m_received.saveAttachment(std::move(attachment));
    co_return saved ? size : 0;
}

} // namespace corvane
