#pragma once

#include "network/protocol/corvane_connection.h"
#include "network/sync/corvane_vault_sync_data_source.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

namespace corvane {

// One sync run over a connection to a peer of the same owner: vault lists both ways, then for
// every vault the card revisions both ways and the attachments this side lacks. Made for one
// run; stops at the first failure, keeping what it stored. Does not close the connection.
class CorvaneSync {
public:
    // How long the vault exchange may wait for its response.
    static constexpr std::chrono::seconds vaultSyncTimeout{2};

    // What one run stored.
    struct Stored {
        int vaults = 0; // new or changed registry entries
        int revisions = 0;
        int attachments = 0;
    };

    // Sealed attachment bytes that one sync.attachments answer should carry at most. The
    // answer is one message (about 3.6 characters per byte, and a receiver holds it several
    // times over), so the attachments that this side lacks are asked for in batches.
    static constexpr qint64 defaultAttachmentBudget = qint64(16) << 20;

    CorvaneSync(CorvaneVaultSyncDataSource& dataSource, QString ownerId,
                qint64 attachmentBudget = defaultAttachmentBudget);

    QCoro::Task<> sync(QPointer<CorvaneConnection> connection);
    QCoro::Task<> syncVaults(QPointer<CorvaneConnection> connection);
    QCoro::Task<> syncCards(QPointer<CorvaneConnection> connection, QString vaultId);
    QCoro::Task<> syncAttachments(QPointer<CorvaneConnection> connection, QString vaultId);

    const Stored& stored() const { return m_stored; }

private:
    // Where both handshakes list the extensions: only the revisions either side lacks, and the
    // lacking attachments in bounded pages (binary where the peer speaks it).
    QCoro::Task<> _exchangeCards(QPointer<CorvaneConnection> connection, QString vaultId);
    QCoro::Task<> _fetchAttachmentPages(QPointer<CorvaneConnection> connection, QString vaultId);
    struct Page {
        QSet<QString> sent;
        bool more = false;
    };
    QCoro::Task<Page> _fetchPage(QPointer<CorvaneConnection> connection, QString vaultId,
                                 QStringList ids, bool binary);
    // Stores the revisions of the vault in a response's "cards"; records read before a bad
    // one are still stored, then the failure is raised.
    QCoro::Task<> _storeCards(CorvaneResponse response, QString vaultId);
    // Stores a received attachment of the vault unless it is held already.
    QCoro::Task<> _storeAttachment(CorvaneSyncAttachment attachment, QString vaultId);
    // One sync.attachments exchange listing `held` as what this side has; stores what comes
    // and gives the size of the largest sealed attachment received.
    QCoro::Task<qint64> _requestAttachments(QPointer<CorvaneConnection> connection, QString vaultId,
                                            QList<CorvaneSyncMetaAttachment> held);

    CorvaneVaultSyncDataSource& m_dataSource;
    QString m_ownerId;
    qint64 m_attachmentBudget;
    // The largest sealed attachment received in this run: the guess at the next ones' size.
    qint64 m_largestAttachment = 0;
    Stored m_stored;
};

} // namespace corvane
