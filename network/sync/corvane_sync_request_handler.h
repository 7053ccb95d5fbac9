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
    QCoro::Task<> _handleCardKeys(QPointer<CorvaneConnection> connection, CorvaneRequest request);
    QCoro::Task<> _handleCardExchange(QPointer<CorvaneConnection> connection,
                                      CorvaneRequest request);
    QCoro::Task<> _handleAttachmentList(QPointer<CorvaneConnection> connection,
                                        CorvaneRequest request);
    QCoro::Task<> _handleAttachmentFetch(QPointer<CorvaneConnection> connection,
                                         CorvaneRequest request);
    // Stores the revisions of the vault in the payload's "cards" (already checked to be an
    // array); records read before a bad one are still stored, then the failure is raised.
    QCoro::Task<> _storeCards(CorvaneRequest& request, QString vaultId);
    // Sends `writer`'s text, then each attachment's, read one file at a time, as parts of one
    // message, then `tail`: the server holds about one file, not the answer.
    QCoro::Task<> _streamAttachments(QPointer<CorvaneConnection> connection, JsonTextWriter writer,
                                     QList<CorvaneSyncMetaAttachment> metas, const char* tail);

    CorvaneVaultSyncDataSource& m_dataSource;
    QString m_ownerId;
};

} // namespace corvane
