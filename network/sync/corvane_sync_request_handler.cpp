#include "network/sync/corvane_sync_request_handler.h"

#include "network/protocol/json_fields.h"

namespace corvane {

namespace {

void answerFailure(const QPointer<CorvaneConnection>& connection, const QString& requestId,
                   const char* error) {
    if (connection)
        connection->sendResponse(CorvaneResponse::failure(requestId, QString::fromLatin1(error)));
}

// The payload's "vaultId" when it is a non-empty string.
std::optional<QString> requestedVault(const CorvaneRequest& request) {
    const auto& vaultId = json::member(request.payload, "vaultId");
    if (!vaultId.is_string() || vaultId.get_ref<const std::string&>().empty())
        return std::nullopt;
    return QString::fromStdString(vaultId.get_ref<const std::string&>());
}

// Bytes of an attachments answer that may wait to be taken by the peer before the next file
// is read.
constexpr qint64 answerOutputBound = 8 * JsonTextWriter::pieceSize;

void writeVaultIdMember(JsonTextWriter& writer, const QString& vaultId) {
    writer.raw("{\"vaultId\":");
    writer.value(vaultId.toStdString());
}

} // namespace

CorvaneSyncRequestHandler::CorvaneSyncRequestHandler(CorvaneVaultSyncDataSource& dataSource,
                                                     QString ownerId)
    : m_dataSource(dataSource)
    , m_ownerId(std::move(ownerId)) {}

QCoro::Task<> CorvaneSyncRequestHandler::handle(QPointer<CorvaneConnection> connection,
                                                CorvaneRequest request) {
    switch (request.action) {
    case CorvaneRequestAction::syncVaults:
        co_await _handleSyncVaults(std::move(connection), std::move(request));
        break;
    case CorvaneRequestAction::syncCards:
        co_await _handleSyncCards(std::move(connection), std::move(request));
        break;
    case CorvaneRequestAction::syncAttachments:
        co_await _handleSyncAttachments(std::move(connection), std::move(request));
        break;
    case CorvaneRequestAction::getRevision:
    case CorvaneRequestAction::getAttachment:
        // "attachment.get" is answered too, so a requester does not wait for nothing.
        answerFailure(connection, request.requestId, "Unsupported sync action");
        break;
    }
}

QCoro::Task<> CorvaneSyncRequestHandler::_handleSyncVaults(QPointer<CorvaneConnection> connection,
                                                           CorvaneRequest request) {
    const auto& vaults = json::member(request.payload, "vaults");
    if (!vaults.is_array()) {
        answerFailure(connection, request.requestId, "Invalid vaults payload");
        co_return;
    }
    // One registry write for the whole request; entries read before a bad one are still stored.
    std::exception_ptr failure;
    QList<CorvaneSyncVault> received = CorvaneSyncVault::readOwned(vaults, m_ownerId, failure);
    co_await m_dataSource.saveVaults(std::move(received));
    if (failure)
        std::rethrow_exception(failure);
    const QList<CorvaneSyncVault> local = co_await m_dataSource.getVaults();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& vault : local)
        list.push_back(vault.toJson());
    CorvaneResponse response;
    response.requestId = request.requestId;
    response.ok = true;
    response.payload = {{"vaults", std::move(list)}};
    if (connection)
        connection->sendResponse(response);
}

QCoro::Task<> CorvaneSyncRequestHandler::_handleSyncCards(QPointer<CorvaneConnection> connection,
                                                          CorvaneRequest request) {
    const std::optional<QString> vaultId = requestedVault(request);
    if (!vaultId) {
        answerFailure(connection, request.requestId, "Invalid vaultId");
        co_return;
    }
    if (!json::member(request.payload, "cards").is_array()) {
        answerFailure(connection, request.requestId, "Invalid cards payload");
        co_return;
    }
    // One transaction for the whole list stores the same rows as one insert-if-absent per
    // row; records read before a bad one are still stored.
    QList<CorvaneSyncCardRevision> received;
    std::exception_ptr failure;
    try {
        for (auto& element : request.payload["cards"]) {
            if (!element.is_object())
                continue;
            CorvaneSyncCardRevision revision = CorvaneSyncCardRevision::fromJson(element);
            element = nullptr;
            if (revision.vaultId == *vaultId)
                received.append(std::move(revision));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    request.payload = nlohmann::ordered_json::object();
    co_await m_dataSource.saveCardRevisions(std::move(received));
    if (failure)
        std::rethrow_exception(failure);

    QList<CorvaneSyncCardRevision> local = co_await m_dataSource.getCardRevisions(*vaultId);
    if (!connection)
        co_return;
    JsonTextWriter writer;
    CorvaneResponse::writeSuccessHead(writer, request.requestId);
    writeVaultIdMember(writer, *vaultId);
    writer.raw(",\"cards\":[");
    for (qsizetype i = 0; i < local.size(); ++i) {
        if (i > 0)
            writer.raw(",");
        local[i].writeJson(writer);
        local[i] = {};
    }
    writer.raw("]}}");
    local.clear();
    connection->sendText(writer.take());
}

QCoro::Task<>
CorvaneSyncRequestHandler::_handleSyncAttachments(QPointer<CorvaneConnection> connection,
                                                  CorvaneRequest request) {
    const std::optional<QString> vaultId = requestedVault(request);
    if (!vaultId) {
        answerFailure(connection, request.requestId, "Invalid vaultId");
        co_return;
    }
    const auto& listed = json::member(request.payload, "attachments");
    if (!listed.is_array()) {
        answerFailure(connection, request.requestId, "Invalid attachments");
        co_return;
    }
    const QList<CorvaneSyncMetaAttachment> local =
        co_await m_dataSource.getAttachmentMetadata(*vaultId);
    QSet<QString> held;
    for (const auto& element : json::member(request.payload, "attachments")) {
        if (!element.is_object())
            continue;
        const auto meta = CorvaneSyncMetaAttachment::fromJson(element);
        if (meta.vaultId == *vaultId)
            held.insert(meta.attachmentId);
    }
    // Only the files the requester lacks are read, one at a time, each handed to the
    // connection before the next is read, and the next only once the peer has taken most of
    // the earlier ones: where the transport sends parts of a message as they come, this side
    // holds about one file, not the answer.
    JsonTextWriter writer;
    CorvaneResponse::writeSuccessHead(writer, request.requestId);
    writeVaultIdMember(writer, *vaultId);
    writer.raw(",\"attachments\":[");
    bool first = true;
    std::exception_ptr failure;
    try {
        for (const auto& meta : local) {
            if (held.contains(meta.attachmentId))
                continue;
            const CorvaneSyncAttachment attachment = co_await m_dataSource.readAttachment(meta);
            if (!first)
                writer.raw(",");
            first = false;
            attachment.writeJson(writer);
            if (!connection)
                co_return;
            connection->sendTextPart(writer.take(), false);
            co_await connection->outputAtMost(answerOutputBound);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // An answer begun on the wire cannot turn into an error: the peer is cut off then.
        if (connection) {
            QString reason = QStringLiteral("Attachment answer failed");
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                reason = QString::fromUtf8(error.what());
            } catch (...) {
            }
            connection->abandonText(reason);
        }
        std::rethrow_exception(failure);
    }
    writer.raw("]}}");
    if (connection)
        connection->sendTextPart(writer.take(), true);
}

} // namespace corvane
