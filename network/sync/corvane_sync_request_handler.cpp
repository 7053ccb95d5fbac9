/*
 * Answers a peer's sync requests from the local data source. handle() picks one coroutine per
 * action, which checks the payload's main shape, stores what came in if the action carries data,
 * and then reads local rows, so the answer reflects what was just stored. Card lists are written
 * straight to text, and attachment contents go out file by file, paced by how fast the peer takes
 * them. The connection may vanish during a wait, so it is tested again before use.
 */
#include "network/sync/corvane_sync_request_handler.h"

#include "network/protocol/json_fields.h"
#include "network/sync/sync_extensions.h"

#include <functional>
#include <set>

namespace corvane {

namespace {

// The QPointer turns null when the connection object is destroyed, which can happen while a
// handler waits; a failure for a lost peer is then dropped.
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

// Leaves the object open for the caller to add members. The id came from the request, so it goes
// through value(); raw() is for text that is already JSON.
void writeVaultIdMember(JsonTextWriter& writer, const QString& vaultId) {
    writer.raw("{\"vaultId\":");
    writer.value(vaultId.toStdString());
}

// Writes ",\"cards\":[...]}}": the revisions, each freed once written.
void writeCardsTail(JsonTextWriter& writer, QList<CorvaneSyncCardRevision> revisions) {
    writer.raw(",\"cards\":[");
    // The comma goes before each element but the first, so no revisions gives "cards":[] and two
    // give [A,B]. The last two braces close the payload and the response around it.
    for (qsizetype i = 0; i < revisions.size(); ++i) {
        if (i > 0)
            writer.raw(",");
        revisions[i].writeJson(writer);
        revisions[i] = {};
    }
    writer.raw("]}}");
}

void sendSuccess(const QPointer<CorvaneConnection>& connection, const QString& requestId,
                 nlohmann::ordered_json payload) {
    if (!connection)
        return;
    CorvaneResponse response;
    response.requestId = requestId;
    response.ok = true;
    response.payload = std::move(payload);
    connection->sendResponse(response);
}

// Answers {"vaultId","digest"} with this side's digest, adding `key` with `list()` only when
// the requester's digest differs (a missing one matches none): a pass where nothing changed
// moves two digests.
void sendDigestAnswer(const QPointer<CorvaneConnection>& connection, const CorvaneRequest& request,
                      const QString& vaultId, const QString& digest, const char* key,
                      const std::function<nlohmann::ordered_json()>& list) {
    nlohmann::ordered_json payload = {{"vaultId", vaultId.toStdString()},
                                      {"digest", digest.toStdString()}};
    const auto& theirs = json::member(request.payload, "digest");
    // With theirs "a1" and ours "a1" the answer stays at two members; with "b2", a number or
    // nothing, list() runs and its result is added. It is called before this function returns, so
    // callers may capture their locals by reference.
    if (!theirs.is_string() || theirs.get_ref<const std::string&>() != digest.toStdString())
        payload[key] = list();
    sendSuccess(connection, request.requestId, std::move(payload));
}

} // namespace

// Holds the data source by reference, so that must outlive the handler and any handle() still
// running. The owner id is used only to filter the vault entries a peer sends.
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
    case CorvaneRequestAction::cardKeys:
        co_await _handleCardKeys(std::move(connection), std::move(request));
        break;
    case CorvaneRequestAction::cardExchange:
        co_await _handleCardExchange(std::move(connection), std::move(request));
        break;
    case CorvaneRequestAction::attachmentList:
        co_await _handleAttachmentList(std::move(connection), std::move(request));
        break;
    case CorvaneRequestAction::attachmentFetch:
        co_await _handleAttachmentFetch(std::move(connection), std::move(request));
        break;
    case CorvaneRequestAction::getRevision:
    case CorvaneRequestAction::getAttachment:
        // "attachment.get" is answered too, so a requester does not wait for nothing.
        answerFailure(connection, request.requestId, "Unsupported sync action");
        break;
    }
}

// Saves the peer's entries for this owner first and then returns the whole local list, so the
// answer holds what was just accepted. A malformed entry still raises, and then no list is sent.
QCoro::Task<> CorvaneSyncRequestHandler::_handleSyncVaults(QPointer<CorvaneConnection> connection,
                                                           CorvaneRequest request) {
    const auto& vaults = json::member(request.payload, "vaults");
    if (!vaults.is_array()) {
        answerFailure(connection, request.requestId, "Invalid vaults payload");
        co_return;
    }
    // One registry write for the whole request; entries read before a bad one are still stored.
    std::exception_ptr failure;
    // readOwned hands back a failure instead of throwing, so the entries before it can still be
    // saved: with this owner's A and B, a bad entry and D, A and B go to saveVaults, D is not
    // read, and the failure is raised afterwards.
    QList<CorvaneSyncVault> received = CorvaneSyncVault::readOwned(vaults, m_ownerId, failure);
    co_await m_dataSource.saveVaults(std::move(received));
    if (failure)
        std::rethrow_exception(failure);
    const QList<CorvaneSyncVault> local = co_await m_dataSource.getVaults();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& vault : local)
        list.push_back(vault.toJson());
    sendSuccess(connection, request.requestId, {{"vaults", std::move(list)}});
}

// Answers with the vault's full set of revisions, without leaving out those the peer just sent;
// _handleCardExchange returns chosen ones instead.
QCoro::Task<> CorvaneSyncRequestHandler::_handleSyncCards(QPointer<CorvaneConnection> connection,
                                                          CorvaneRequest request) {
    const std::optional<QString> vaultId = requestedVault(request);
    if (!vaultId) {
        answerFailure(connection, request.requestId, "Invalid vaultId");
        co_return;
    }
    // _storeCards indexes "cards" without a check of its own and relies on this one.
    if (!json::member(request.payload, "cards").is_array()) {
        answerFailure(connection, request.requestId, "Invalid cards payload");
        co_return;
    }
    co_await _storeCards(request, *vaultId);
    QList<CorvaneSyncCardRevision> local = co_await m_dataSource.getCardRevisions(*vaultId);
    if (!connection)
        co_return;
    JsonTextWriter writer;
    CorvaneResponse::writeSuccessHead(writer, request.requestId);
    writeVaultIdMember(writer, *vaultId);
    writeCardsTail(writer, std::move(local));
    connection->sendText(writer.take());
}

// Moves the list out of the request, so "cards" must not be read again after this call; other
// members stay as they were.
QCoro::Task<> CorvaneSyncRequestHandler::_storeCards(CorvaneRequest& request, QString vaultId) {
    // One transaction for the whole list stores the same rows as one insert-if-absent per
    // row; records read before a bad one are still stored.
    std::exception_ptr failure;
    QList<CorvaneSyncCardRevision> received =
        CorvaneSyncCardRevision::readInVault(std::move(request.payload["cards"]), vaultId, failure);
    co_await m_dataSource.saveCardRevisions(std::move(received));
    if (failure)
        std::rethrow_exception(failure);
}

// Sends the contents of the attachments the peer did not list. With a, b and c held here and a and
// c listed, only b is streamed. The peer's metadata is used only for its ids and vaults; none of
// it is stored.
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
        // An id listed under another vault does not count as held, so the local attachment of that
        // id is still sent.
        if (meta.vaultId == *vaultId)
            held.insert(meta.attachmentId);
    }
    QList<CorvaneSyncMetaAttachment> lacking;
    for (const auto& meta : local)
        if (!held.contains(meta.attachmentId))
            lacking.append(meta);
    JsonTextWriter writer;
    CorvaneResponse::writeSuccessHead(writer, request.requestId);
    writeVaultIdMember(writer, *vaultId);
    writer.raw(",\"attachments\":[");
    co_await _streamAttachments(connection, std::move(writer), std::move(lacking), "]}}");
}

// Two files A and B go out as three parts: the writer's head with A, then a comma with B, then the
// tail marked as last. With no files the loop is skipped, and head and tail form a single last
// part. The metadata list is owned by this coroutine because the loop refers to it across waits.
QCoro::Task<> CorvaneSyncRequestHandler::_streamAttachments(QPointer<CorvaneConnection> connection,
                                                            JsonTextWriter writer,
                                                            QList<CorvaneSyncMetaAttachment> metas,
                                                            const char* tail) {
    // Each file is handed to the connection before the next is read, and the next only once
    // the peer has taken most of the earlier ones.
    bool first = true;
    std::exception_ptr failure;
    try {
        for (const auto& meta : metas) {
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
            // Rethrown only to get at the message; something thrown that is not a std::exception
            // keeps the general text.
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
    writer.raw(tail);
    if (connection)
        connection->sendTextPart(writer.take(), true);
}

// Answers with the keys of the vault's revisions and not their contents. The peer can then name
// the keys it lacks in the "want" of a card exchange.
QCoro::Task<> CorvaneSyncRequestHandler::_handleCardKeys(QPointer<CorvaneConnection> connection,
                                                         CorvaneRequest request) {
    const std::optional<QString> vaultId = requestedVault(request);
    if (!vaultId) {
        answerFailure(connection, request.requestId, "Invalid vaultId");
        co_return;
    }
    const QList<CardKey> keys = co_await m_dataSource.getCardKeys(*vaultId);
    sendDigestAnswer(connection, request, *vaultId, sync_extensions::cardKeysDigest(keys), "keys",
                     [&] {
                         nlohmann::ordered_json list = nlohmann::ordered_json::array();
                         for (const CardKey& key : keys)
                             list.push_back(sync_extensions::cardKeyToJson(key));
                         return list;
                     });
}

// Works in both directions in one round trip: stores the revisions the peer sends and returns
// those whose keys it lists in "want".
QCoro::Task<> CorvaneSyncRequestHandler::_handleCardExchange(QPointer<CorvaneConnection> connection,
                                                             CorvaneRequest request) {
    const std::optional<QString> vaultId = requestedVault(request);
    if (!vaultId) {
        answerFailure(connection, request.requestId, "Invalid vaultId");
        co_return;
    }
    const auto& want = json::member(request.payload, "want");
    if (!json::member(request.payload, "cards").is_array() || !want.is_array()) {
        answerFailure(connection, request.requestId, "Invalid cards payload");
        co_return;
    }
    // The keys are read before anything is stored, so a key that fails to read ends the request
    // with the vault's cards untouched.
    QList<CardKey> wanted;
    for (const auto& key : want)
        wanted.append(sync_extensions::cardKeyFromJson(key));
    co_await _storeCards(request, *vaultId);
    QList<CorvaneSyncCardRevision> rows =
        co_await m_dataSource.getCardRevisions(*vaultId, std::move(wanted));
    if (!connection)
        co_return;
    JsonTextWriter writer;
    CorvaneResponse::writeSuccessHead(writer, request.requestId);
    writeVaultIdMember(writer, *vaultId);
    writeCardsTail(writer, std::move(rows));
    connection->sendText(writer.take());
}

// Offers ids and sizes without contents, for the peer to pick from with _handleAttachmentFetch.
// The digest covers the ids alone, so a different size under the same id does not bring the list.
QCoro::Task<>
CorvaneSyncRequestHandler::_handleAttachmentList(QPointer<CorvaneConnection> connection,
                                                 CorvaneRequest request) {
    const std::optional<QString> vaultId = requestedVault(request);
    if (!vaultId) {
        answerFailure(connection, request.requestId, "Invalid vaultId");
        co_return;
    }
    const QList<CorvaneSyncMetaAttachment> local =
        co_await m_dataSource.getAttachmentMetadata(*vaultId);
    QStringList ids;
    for (const auto& meta : local)
        ids.append(meta.attachmentId);
    sendDigestAnswer(connection, request, *vaultId, sync_extensions::attachmentIdsDigest(ids),
                     "attachments", [&] {
                         nlohmann::ordered_json list = nlohmann::ordered_json::array();
                         for (const auto& meta : local)
                             list.push_back({{"attachmentId", meta.attachmentId.toStdString()},
                                             {"size", meta.size}});
                         return list;
                     });
}

// Sends one page of the attachments asked for. "sent" names what the page holds, and "more" tells
// that an attachment both asked for and held was left out, so the peer can ask again for the rest.
QCoro::Task<>
CorvaneSyncRequestHandler::_handleAttachmentFetch(QPointer<CorvaneConnection> connection,
                                                  CorvaneRequest request) {
    const std::optional<QString> vaultId = requestedVault(request);
    if (!vaultId) {
        answerFailure(connection, request.requestId, "Invalid vaultId");
        co_return;
    }
    const auto& asked = json::member(request.payload, "attachmentIds");
    if (!asked.is_array()) {
        answerFailure(connection, request.requestId, "Invalid attachmentIds");
        co_return;
    }
    // Only the JSON value true selects the binary form; a missing member, 1 or "true" keeps the
    // text form.
    const bool binary = json::member(request.payload, "binary") == true;
    const QList<CorvaneSyncMetaAttachment> local =
        co_await m_dataSource.getAttachmentMetadata(*vaultId);
    // Built from this vault's rows only, so an id that belongs to another vault is not found.
    QHash<QString, CorvaneSyncMetaAttachment> byId;
    for (const auto& meta : local)
        byId.insert(meta.attachmentId, meta);

    // The asked ones this side holds, in the order asked, until the page is full; one alone
    // may pass the bound, so every attachment can come.
    QList<CorvaneSyncMetaAttachment> page;
    std::set<QString> chosen;
    qint64 bytes = 0;
    bool more = false;
    for (const auto& element : asked) {
        if (!element.is_string())
            continue;
        const auto meta = byId.constFind(QString::fromStdString(element.get<std::string>()));
        // Ids not held here and repeats are passed over without an error; the peer sees from
        // "sent" which ids were served.
        if (meta == byId.cend() || chosen.contains(meta->attachmentId))
            continue;
        // The sum uses the sizes in the rows, as no file has been read yet. Were the bound 10,
        // sizes 4, 5 and 3 would give a page of two: 4 + 5 = 9 fits, 9 + 3 = 12 does not. A first
        // file of 25 is taken on its own, and the next one ends the page.
        if (!page.isEmpty() && bytes + meta->size > sync_extensions::attachmentPageBytes) {
            more = true;
            // Stops rather than trying smaller ones further on, so no held id asked for before the
            // last one sent is left out.
            break;
        }
        bytes += meta->size;
        chosen.insert(meta->attachmentId);
        page.append(*meta);
    }
    nlohmann::ordered_json sent = nlohmann::ordered_json::array();
    for (const auto& meta : page)
        sent.push_back(meta.attachmentId.toStdString());

    if (!binary) {
        JsonTextWriter writer;
        CorvaneResponse::writeSuccessHead(writer, request.requestId);
        writeVaultIdMember(writer, *vaultId);
        writer.raw(",\"sent\":");
        writer.raw(sent.dump());
        writer.raw(more ? ",\"more\":true" : ",\"more\":false");
        writer.raw(",\"attachments\":[");
        co_await _streamAttachments(connection, std::move(writer), std::move(page), "]}}");
        co_return;
    }
    // Each attachment as a binary message of its own, then the response that ends the page.
    for (const auto& meta : page) {
        // A read that fails here raises after earlier binary messages may have gone out; the
        // closing response is then not sent from here.
        const CorvaneSyncAttachment attachment = co_await m_dataSource.readAttachment(meta);
        if (!connection)
            co_return;
        connection->sendBinary(
            sync_extensions::binaryAttachmentMessage(request.requestId, attachment));
        co_await connection->outputAtMost(answerOutputBound);
    }
    // Follows the last binary message, so its arrival tells the peer that the page is complete; an
    // empty page gives this response alone.
    sendSuccess(connection, request.requestId,
                {{"vaultId", vaultId->toStdString()}, {"sent", std::move(sent)}, {"more", more}});
}

} // namespace corvane
