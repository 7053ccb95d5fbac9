#pragma once

#include "network/protocol/corvane_connection.h"
#include "network/sync/corvane_vault_sync_data_source.h"

#include <QPointer>

namespace corvane {

// The serving side of sync: stores what a peer of this owner sends and answers with what it
// holds. Keeps no state between requests.
class CorvaneSyncRequestHandler {
public:
    CorvaneSyncRequestHandler(CorvaneVaultSyncDataSource& dataSource, QString ownerId);

    // Sends exactly one response on `connection` with the request's id, unless the
    // connection is gone. A failure it throws is answered by the server.
    QCoro::Task<> handle(QPointer<CorvaneConnection> connection, CorvaneRequest request);

private:
    QCoro::Task<> _handleSyncVaults(QPointer<CorvaneConnection> connection, CorvaneRequest request);
    QCoro::Task<> _handleSyncCards(QPointer<CorvaneConnection> connection, CorvaneRequest request);
    QCoro::Task<> _handleSyncAttachments(QPointer<CorvaneConnection> connection,
                                         CorvaneRequest request);

    CorvaneVaultSyncDataSource& m_dataSource;
    QString m_ownerId;
};

} // namespace corvane
