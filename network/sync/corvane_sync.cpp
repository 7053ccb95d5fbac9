#include "network/sync/corvane_sync.h"

#include "common/errors.h"
#include "network/protocol/json_fields.h"

namespace corvane {

namespace {

CorvaneConnection& alive(const QPointer<CorvaneConnection>& connection) {
    if (!connection)
        throw StateError("Connection closed");
    return *connection;
}

void requireOk(const CorvaneResponse& response, const char* fallback) {
    if (!response.ok)
        throw StateError(response.error ? response.error->toStdString() : std::string(fallback));
}

} // namespace

CorvaneSync::CorvaneSync(CorvaneVaultSyncDataSource& dataSource, QString ownerId,
                         qint64 attachmentBudget)
    : m_dataSource(dataSource)
    , m_ownerId(std::move(ownerId))
    , m_attachmentBudget(std::max<qint64>(attachmentBudget, 1)) {}

QCoro::Task<> CorvaneSync::sync(QPointer<CorvaneConnection> connection) {
    auto handshake = alive(connection).handshakeCompleted().result();
    co_await handshake;
    co_await syncVaults(connection);
    const QList<CorvaneSyncVault> vaults = co_await m_dataSource.getVaults();
    for (const auto& vault : vaults) {
        co_await syncCards(connection, vault.vaultId);
        co_await syncAttachments(connection, vault.vaultId);
    }
}

QCoro::Task<> CorvaneSync::syncVaults(QPointer<CorvaneConnection> connection) {
    const QList<CorvaneSyncVault> local = co_await m_dataSource.getVaults();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& vault : local)
        list.push_back(vault.toJson());
    nlohmann::ordered_json payload = {{"vaults", std::move(list)}};
    const auto pending =
        alive(connection).request(CorvaneRequestAction::syncVaults, std::move(payload));
    auto waiting = pending.take(vaultSyncTimeout);
    const CorvaneResponse response = co_await waiting;
    requireOk(response, "Vault sync failed");
    const auto& vaults = json::member(response.payload, "vaults");
    if (!vaults.is_array())
        throw FormatError("Invalid vaults payload");
    // One registry write for the whole answer; entries read before a bad one are still stored.
    std::exception_ptr failure;
    QList<CorvaneSyncVault> received = CorvaneSyncVault::readOwned(vaults, m_ownerId, failure);
    m_stored.vaults += co_await m_dataSource.saveVaults(std::move(received));
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> CorvaneSync::syncCards(QPointer<CorvaneConnection> connection, QString vaultId) {
    QList<CorvaneSyncCardRevision> local = co_await m_dataSource.getCardRevisions(vaultId);
    auto writePayload = [&](JsonTextWriter& writer) {
        writer.raw("{\"vaultId\":");
        writer.value(vaultId.toStdString());
        writer.raw(",\"cards\":[");
        for (qsizetype i = 0; i < local.size(); ++i) {
            if (i > 0)
                writer.raw(",");
            local[i].writeJson(writer);
        }
        writer.raw("]}");
    };
    const auto pending =
        alive(connection).requestWritten(CorvaneRequestAction::syncCards, writePayload);
    local.clear();
    auto waiting = pending.take();
    CorvaneResponse response = co_await waiting;
    requireOk(response, "Card sync failed");
    auto& cards = response.payload["cards"];
    if (!cards.is_array())
        throw FormatError("Invalid cards payload");
    // The peer's answer repeats this side's own revisions; the insert skips every stored one.
    QList<CorvaneSyncCardRevision> received;
    std::exception_ptr failure;
    try {
        for (auto& element : cards) {
            if (!element.is_object())
                continue;
            CorvaneSyncCardRevision revision = CorvaneSyncCardRevision::fromJson(element);
            element = nullptr;
            if (revision.vaultId == vaultId)
                received.append(std::move(revision));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    response.payload = nlohmann::ordered_json::object();
    const int inserted = co_await m_dataSource.saveCardRevisions(std::move(received));
    m_stored.revisions += inserted;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> CorvaneSync::syncAttachments(QPointer<CorvaneConnection> connection,
                                           QString vaultId) {
    // The answer holds every attachment that the request does not list, in one message, so
    // asking for all that is lacking at once can make a message that never arrives (a
    // message is capped at 2 GiB). Revisions name attachments by id only, and nothing tells a
    // size before the bytes come: the lacking ones that this side's revisions name are asked
    // for a few at a time, the others listed as held, the batch growing while the largest
    // one received so far keeps it under the budget.
    const QList<CorvaneSyncMetaAttachment> local =
        co_await m_dataSource.getAttachmentMetadata(vaultId);
    const QStringList named = co_await m_dataSource.namedAttachmentIds(vaultId);
    QSet<QString> heldIds;
    for (const auto& meta : local)
        heldIds.insert(meta.attachmentId);
    QList<CorvaneSyncMetaAttachment> lacking;
    for (const QString& id : named)
        if (!heldIds.contains(id))
            lacking.append(CorvaneSyncMetaAttachment{id, vaultId, QString(), QString(), 0});

    // First what this side holds and every named one: what comes is what no revision here
    // names (left by a failed save, or named by revisions that did not open). Its size cannot
    // be bounded, as its ids are unknown; without named ones this is the only exchange.
    QList<CorvaneSyncMetaAttachment> listed = local;
    listed.append(lacking);
    qint64 largest = co_await _requestAttachments(connection, vaultId, std::move(listed));
    m_largestAttachment = std::max(m_largestAttachment, largest);

    qsizetype count = 1;
    for (qsizetype start = 0; start < lacking.size(); start += count) {
        if (start > 0) {
            const qint64 fitting = m_attachmentBudget / std::max<qint64>(m_largestAttachment, 1);
            count =
                std::clamp<qint64>(std::min<qint64>(fitting, qint64(count) * 2), 1, lacking.size());
        }
        // Held now (what came before included), and every lacking one outside this batch.
        QList<CorvaneSyncMetaAttachment> held =
            co_await m_dataSource.getAttachmentMetadata(vaultId);
        QSet<QString> now;
        for (const auto& meta : held)
            now.insert(meta.attachmentId);
        for (qsizetype i = 0; i < lacking.size(); ++i)
            if ((i < start || i >= start + count) && !now.contains(lacking[i].attachmentId))
                held.append(lacking[i]);
        largest = co_await _requestAttachments(connection, vaultId, std::move(held));
        m_largestAttachment = std::max(m_largestAttachment, largest);
    }
}

QCoro::Task<qint64> CorvaneSync::_requestAttachments(QPointer<CorvaneConnection> connection,
                                                     QString vaultId,
                                                     QList<CorvaneSyncMetaAttachment> held) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& meta : held)
        list.push_back(meta.toJson());
    held.clear();
    nlohmann::ordered_json payload = {{"vaultId", vaultId.toStdString()},
                                      {"attachments", std::move(list)}};
    const auto pending =
        alive(connection).request(CorvaneRequestAction::syncAttachments, std::move(payload));
    auto waiting = pending.take();
    CorvaneResponse response = co_await waiting;
    requireOk(response, "Attachment sync failed");
    auto& attachments = response.payload["attachments"];
    if (!attachments.is_array())
        throw FormatError("Invalid attachment sync response");
    qint64 largest = 0;
    for (auto& element : attachments) {
        if (!element.is_object())
            continue;
        CorvaneSyncAttachment attachment = CorvaneSyncAttachment::fromJson(element);
        element = nullptr; // the sealed bytes now live in `attachment` only
        if (attachment.meta.vaultId != vaultId)
            continue;
        largest = std::max<qint64>(largest, attachment.encryptedData.size());
        const bool exists =
            co_await m_dataSource.attachmentExists(attachment.meta.attachmentId, vaultId);
        if (exists)
            continue;
        const bool saved = co_await m_dataSource.saveAttachment(std::move(attachment));
        m_stored.attachments += saved ? 1 : 0;
    }
    co_return largest;
}

} // namespace corvane
