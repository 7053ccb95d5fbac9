#pragma once

#include "common/transfer_control.h"
#include "corvane_crypto/src/identity/corvane_identity.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace corvane {

class AttachmentStorage;
class AttachmentStore;
class CardStore;
class CorvaneVaultStore;

// What an export wrote: cards, revisions (one Markdown file each), attachment files, and the
// bytes of every file including the index.
struct ExportCounts {
    qint64 cards = 0;
    qint64 revisions = 0;
    qint64 attachments = 0;
    qint64 bytes = 0;
};

// Writes one vault as plain files that other notes programs read: per card a Markdown file of
// its newest revision ("Title.md"), its older revisions under "history/<Title>/", the
// attachments they link under "attachments/", and "index.json" with the ids, revisions and
// devices. Rows that do not open are left out, as in the card list. Borrows the stores from
// their owner.
class VaultExport {
public:
    VaultExport(CorvaneIdentity identity, CorvaneVaultStore& vaults, CardStore& cards,
                AttachmentStore& attachments, AttachmentStorage& storage);

    // True when `folder` exists and holds any entry: callers ask before writing there.
    static bool folderHoldsFiles(const QString& folder);
    // Writes the vault's cards as plain files into `folder` (made when missing). Never overwrites
    // or deletes an existing file. StateError "Vault not found: <id>"; CancelledError when
    // control->cancel() was called (files already written stay); FileError naming the file.
    QCoro::Task<ExportCounts> write(QString vaultId, QString folder,
                                    std::shared_ptr<TransferControl> control = {});

private:
    // The coroutine behind `write`: a coroutine takes no default argument of a class type.
    QCoro::Task<ExportCounts> _write(QString vaultId, QString folder,
                                     std::shared_ptr<TransferControl> control);

    CorvaneIdentity m_identity;
    CorvaneVaultStore& m_vaults;
    CardStore& m_cards;
    AttachmentStore& m_attachments;
    AttachmentStorage& m_storage;
};

} // namespace corvane
