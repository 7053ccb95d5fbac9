#pragma once

#include "network/protocol/corvane_connection.h"
#include "network/sync/corvane_vault_sync_data_source.h"

#include <QPointer>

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

    CorvaneSync(CorvaneVaultSyncDataSource& dataSource, QString ownerId);

    QCoro::Task<> sync(QPointer<CorvaneConnection> connection);
    QCoro::Task<> syncVaults(QPointer<CorvaneConnection> connection);
    QCoro::Task<> syncCards(QPointer<CorvaneConnection> connection, QString vaultId);
    QCoro::Task<> syncAttachments(QPointer<CorvaneConnection> connection, QString vaultId);

    const Stored& stored() const { return m_stored; }

private:
    CorvaneVaultSyncDataSource& m_dataSource;
    QString m_ownerId;
    Stored m_stored;
};

} // namespace corvane
