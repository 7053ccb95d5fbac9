/*
 * Brings this side and a peer level over one connection: once the handshake is done it swaps vault
 * lists, then goes vault by vault through card revisions and attachments. Cards and attachments
 * each have two routes. Where both sides have the matching capability, digests and lists of ids
 * are compared before any contents are sent; otherwise one request carries what this side has and
 * the answer brings the rest. Answers are checked, turned into records and handed to the data
 * source, while m_stored counts what was saved. Failures travel as exceptions, so the first one
 * ends the run. The connection is reached through alive(), because it can vanish during any
 * co_await.
 */
#include "network/sync/corvane_sync.h"

#include "common/errors.h"
#include "network/protocol/json_fields.h"
#include "network/sync/sync_extensions.h"

#include <memory>
#include <optional>
#include <set>

namespace corvane {

namespace {

// A QPointer turns null when its object is destroyed, which can happen while a coroutine is
// suspended. Call this again after each co_await instead of keeping the reference across one.
CorvaneConnection& alive(const QPointer<CorvaneConnection>& connection) {
    if (!connection)
        throw StateError("Connection closed");
    return *connection;
}

// The peer's own error text wins over `fallback`, which is used only when the response carries
// none.
void requireOk(const CorvaneResponse& response, const char* fallback) {
    if (!response.ok)
        throw StateError(response.error ? response.error->toStdString() : std::string(fallback));
}

bool bothSpeak(const QPointer<CorvaneConnection>& connection, const char* capability) {
    return alive(connection).bothSpeak(capability);
}

// Sends `action` with this side's digest of the vault's set; the peer's answer, or none when
// the peer's digest is the same (the sets match: nothing more to do).
QCoro::Task<std::optional<CorvaneResponse>> askUnlessSame(QPointer<CorvaneConnection> connection,
                                                          CorvaneRequestAction action,
                                                          QString vaultId, QString digest,
                                                          const char* failure) {
    // `failure` is held as a bare pointer across the wait, so it has to outlive the request; the
    // callers pass string literals.
    const auto asking = alive(connection)
                            .request(action, {{"vaultId", vaultId.toStdString()},
                                              {"digest", digest.toStdString()}});
    auto answer = asking.take();
    CorvaneResponse response = co_await answer;
    requireOk(response, failure);
    // An answer whose digest is not a string counts as different, so the caller goes on to compare
    // the full list rather than taking the sets for equal.
    const auto& theirDigest = json::member(response.payload, "digest");
    if (theirDigest.is_string() &&
        theirDigest.get_ref<const std::string&>() == digest.toStdString())
        co_return std::nullopt;
    co_return response;
}

// `{"vaultId":…,"cards":[…]`: the start of a payload, which the caller ends.
void writeVaultCards(JsonTextWriter& writer, const QString& vaultId,
                     const QList<CorvaneSyncCardRevision>& revisions) {
    writer.raw("{\"vaultId\":");
    writer.value(vaultId.toStdString());
    writer.raw(",\"cards\":[");
    // The comma goes before every card but the first. For a vault v1 without revisions the text so
    // far is {"vaultId":"v1","cards":[] and the caller still has to write the closing brace, after
    // any keys of its own.
    for (qsizetype i = 0; i < revisions.size(); ++i) {
        if (i > 0)
            writer.raw(",");
        revisions[i].writeJson(writer);
    }
    writer.raw("]");
}

} // namespace

// A budget of 0 or less becomes 1. The division in syncAttachments then gives at most 1, so each
// batch asks for a single attachment.
CorvaneSync::CorvaneSync(CorvaneVaultSyncDataSource& dataSource, QString ownerId,
                         qint64 attachmentBudget)
    : m_dataSource(dataSource)
    , m_ownerId(std::move(ownerId))
    , m_attachmentBudget(std::max<qint64>(attachmentBudget, 1)) {}

// The connection and the strings are taken by value here and in the other coroutines: the
// coroutine frame keeps its own copies, where a reference could dangle after the first suspension.
QCoro::Task<> CorvaneSync::sync(QPointer<CorvaneConnection> connection) {
    // The capabilities that syncCards and syncAttachments ask about come from the handshakes, so
    // nothing may be sent before this has finished.
    auto handshake = alive(connection).handshakeCompleted().result();
    co_await handshake;
    co_await syncVaults(connection);
    // Read again after syncVaults, so that vaults just learned from the peer are walked in this
    // same run.
    const QList<CorvaneSyncVault> vaults = co_await m_dataSource.getVaults();
    for (const auto& vault : vaults) {
        // Cards go before attachments: the batched route in syncAttachments asks for the ids that
        // stored revisions name, and new revisions can add to those.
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
    // This is the one request that waits with its own time limit; the others call take() without
    // one.
    auto waiting = pending.take(vaultSyncTimeout);
    const CorvaneResponse response = co_await waiting;
    requireOk(response, "Vault sync failed");
    const auto& vaults = json::member(response.payload, "vaults");
    if (!vaults.is_array())
        throw FormatError("Invalid vaults payload");
    // One registry write for the whole answer; entries read before a bad one are still stored.
    std::exception_ptr failure;
    QList<CorvaneSyncVault> received = CorvaneSyncVault::readOwned(vaults, m_ownerId, failure);
    // Saving comes before the rethrow below, so the good entries are stored and counted even when
    // the exchange ends in an error.
    m_stored.vaults += co_await m_dataSource.saveVaults(std::move(received));
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> CorvaneSync::syncCards(QPointer<CorvaneConnection> connection, QString vaultId) {
    // The key comparison replaces the full exchange below; both end in _storeCards.
    if (bothSpeak(connection, CorvaneCapability::cardKeys)) {
        co_await _exchangeCards(connection, vaultId);
        co_return;
    }
    QList<CorvaneSyncCardRevision> local = co_await m_dataSource.getCardRevisions(vaultId);
    auto writePayload = [&](JsonTextWriter& writer) {
        writeVaultCards(writer, vaultId, local);
        writer.raw("}");
    };
    const auto pending =
        alive(connection).requestWritten(CorvaneRequestAction::syncCards, writePayload);
    // The writer lambda refers to `local`, so the list may be emptied only after requestWritten
    // has used it. Clearing it here keeps the sealed data from staying in memory while the peer
    // works on its answer.
    local.clear();
    auto waiting = pending.take();
    CorvaneResponse response = co_await waiting;
    requireOk(response, "Card sync failed");
    // The peer's answer repeats this side's own revisions; the insert skips every stored one.
    co_await _storeCards(std::move(response), vaultId);
}

// Takes two round trips at most. The first compares digests and, if they differ, brings the peer's
// keys; the second sends the revisions the peer lacks and asks for those lacking here. With local
// keys A and B and peer keys B and C, card A is sent and `want` holds C.
QCoro::Task<> CorvaneSync::_exchangeCards(QPointer<CorvaneConnection> connection, QString vaultId) {
    const QList<CardKey> local = co_await m_dataSource.getCardKeys(vaultId);
    const std::optional<CorvaneResponse> keys =
        co_await askUnlessSame(connection, CorvaneRequestAction::cardKeys, vaultId,
                               sync_extensions::cardKeysDigest(local), "Card sync failed");
    if (!keys)
        co_return;
    const auto& theirKeys = json::member(keys->payload, "keys");
    if (!theirKeys.is_array())
        throw FormatError("Invalid card keys payload");

    // Keys from the database and keys from JSON are compared through the same cardKeyText form, so
    // both sets must be filled with it.
    std::set<std::string> ours;
    for (const CardKey& key : local)
        ours.insert(sync_extensions::cardKeyText(key));
    std::set<std::string> theirs;
    nlohmann::ordered_json want = nlohmann::ordered_json::array();
    // A wanted key is echoed as the very element the peer sent, not encoded anew. The text is
    // moved into `theirs` last, because the lookup in `ours` still needs it.
    for (const auto& element : theirKeys) {
        const CardKey key = sync_extensions::cardKeyFromJson(element);
        std::string text = sync_extensions::cardKeyText(key);
        if (!ours.contains(text))
            want.push_back(element);
        theirs.insert(std::move(text));
    }
    QList<CardKey> theyLack;
    for (const CardKey& key : local)
        if (!theirs.contains(sync_extensions::cardKeyText(key)))
            theyLack.append(key);
    // Differing digests do not by themselves prove that a key is missing on either side, so the
    // second request is skipped when both differences are empty.
    if (theyLack.isEmpty() && want.empty())
        co_return;

    QList<CorvaneSyncCardRevision> rows =
        co_await m_dataSource.getCardRevisions(vaultId, std::move(theyLack));
    auto writePayload = [&](JsonTextWriter& writer) {
        writeVaultCards(writer, vaultId, rows);
        // `want` is already a JSON array, so its dump goes in raw as the value of the key; an
        // empty one is written as [].
        writer.raw(",\"want\":");
        writer.raw(want.dump());
        writer.raw("}");
    };
    const auto pending =
        alive(connection).requestWritten(CorvaneRequestAction::cardExchange, writePayload);
    rows.clear();
    auto waiting = pending.take();
    CorvaneResponse response = co_await waiting;
    requireOk(response, "Card sync failed");
    co_await _storeCards(std::move(response), vaultId);
}

// The response is owned here so that its parts can be given up as they are used: the card array is
// moved into the reader, which frees it element by element.
QCoro::Task<> CorvaneSync::_storeCards(CorvaneResponse response, QString vaultId) {
    // On a non-const object operator[] adds a missing key with a null value, so an answer without
    // cards fails the array check instead of being undefined behaviour.
    auto& cards = response.payload["cards"];
    if (!cards.is_array())
        throw FormatError("Invalid cards payload");
    std::exception_ptr failure;
    QList<CorvaneSyncCardRevision> received =
        CorvaneSyncCardRevision::readInVault(std::move(cards), vaultId, failure);
    // Drops the rest of the answer before the save. `cards` refers into the payload and must not
    // be used from here on.
    response.payload = nlohmann::ordered_json::object();
    const int inserted = co_await m_dataSource.saveCardRevisions(std::move(received));
    // Counted before the rethrow, so stored() also covers the revisions that were read ahead of a
    // bad one.
    m_stored.revisions += inserted;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> CorvaneSync::syncAttachments(QPointer<CorvaneConnection> connection,
                                           QString vaultId) {
    if (bothSpeak(connection, CorvaneCapability::attachmentsPaged)) {
        co_await _fetchAttachmentPages(connection, vaultId);
        co_return;
    }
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
    // These entries know only their id and vault; the empty name and type and the size 0 are
    // fillers. They serve to build the lists of held attachments and are not saved.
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

    // The first batch is one attachment, as a probe of the size. With the default budget of 16 MiB
    // and 3 MiB as the largest so far, 5 fit, so the batches run 1, 2, 4, 5, 5. If a 20 MiB one
    // then arrives, 0 fit and the lower bound of 1 keeps the loop moving. The step in the loop
    // header uses the count of the batch just finished, before the new one is worked out.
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
        // Keeps an id that an earlier batch stored from being listed twice. With lacking a to e,
        // start 1 and count 2, only b and c can stay unlisted; a is listed even if it never came,
        // so it is not asked for again in this loop.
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
    // The parameter lives as long as the coroutine, so it is emptied by hand once the JSON list is
    // built.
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
    // Stays 0 when nothing for this vault arrives. Sizes count as received, even if the attachment
    // turns out to be held already or is not saved, because they serve to estimate later answers.
    qint64 largest = 0;
    for (auto& element : attachments) {
        if (!element.is_object())
            continue;
        CorvaneSyncAttachment attachment = CorvaneSyncAttachment::fromJson(element);
        element = nullptr; // the sealed bytes now live in `attachment` only
        if (attachment.meta.vaultId != vaultId)
            continue;
        largest = std::max<qint64>(largest, attachment.encryptedData.size());
        co_await _storeAttachment(std::move(attachment), vaultId);
    }
    co_return largest;
}

QCoro::Task<> CorvaneSync::_storeAttachment(CorvaneSyncAttachment attachment, QString vaultId) {
    // _fetchPage filters by id only, so this check is what keeps an attachment of another vault
    // out on the paged route.
    if (attachment.meta.vaultId != vaultId)
        co_return;
    const bool exists =
        co_await m_dataSource.attachmentExists(attachment.meta.attachmentId, vaultId);
    if (exists)
        co_return;
    // A save that reports false is left out of the count but raises nothing, and the run goes on
    // to the next attachment.
    const bool saved = co_await m_dataSource.saveAttachment(std::move(attachment));
    m_stored.attachments += saved ? 1 : 0;
}

// Compares digests of the held ids first, then works through the peer's list page by page. Each
// page is stored before the next is requested, so a later failure does not undo earlier pages.
QCoro::Task<> CorvaneSync::_fetchAttachmentPages(QPointer<CorvaneConnection> connection,
                                                 QString vaultId) {
    const QList<CorvaneSyncMetaAttachment> local =
        co_await m_dataSource.getAttachmentMetadata(vaultId);
    QStringList held;
    for (const auto& meta : local)
        held.append(meta.attachmentId);
    const std::optional<CorvaneResponse> list = co_await askUnlessSame(
        connection, CorvaneRequestAction::attachmentList, vaultId,
        sync_extensions::attachmentIdsDigest(held), "Attachment sync failed");
    if (!list)
        co_return;
    const auto& theirs = json::member(list->payload, "attachments");
    if (!theirs.is_array())
        throw FormatError("Invalid attachment list");
    const QSet<QString> heldIds(held.cbegin(), held.cend());
    struct Lacking {
        QString id;
        qint64 size;
    };
    QList<Lacking> lacking;
    // The sizes are the peer's claims and only help to plan pages; what is stored comes from the
    // attachments themselves.
    for (const auto& element : theirs) {
        const QString id = json::nonEmptyString(element, "attachmentId", "Invalid attachmentId");
        const qint64 size = json::integerAtLeast(element, "size", 0, "Invalid attachment size");
        if (!heldIds.contains(id))
            lacking.append({id, size});
    }

    const bool binary = bothSpeak(connection, CorvaneCapability::attachmentsBinary);
    while (!lacking.isEmpty()) {
        // As many as the page takes by their stated sizes, at least one; the peer bounds the
        // page itself and says whether it left some out.
        QStringList ids;
        qint64 bytes = 0;
        // Were the limit 10 and the sizes 6, 3 and 4, the first two would make 9 and the third
        // would bring it to 13, so the page asks for two. An entry of 12 at the front is still
        // taken, alone, since an empty page accepts any size.
        for (const Lacking& next : lacking) {
            if (!ids.isEmpty() && bytes + next.size > sync_extensions::attachmentPageBytes)
                break;
            bytes += next.size;
            ids.append(next.id);
        }
        const Page page = co_await _fetchPage(connection, vaultId, ids, binary);
        // Without more to come, what was asked and not sent is not the peer's any longer.
        const QSet<QString> asked(ids.cbegin(), ids.cend());
        // Say a and b were asked for and only a was sent. With more to come, b stays and leads the
        // next page; without, both go. A page without more therefore settles at least one entry,
        // and each round shortens the list or throws.
        const qsizetype settled = lacking.removeIf([&](const Lacking& entry) {
            return page.sent.contains(entry.id) || (!page.more && asked.contains(entry.id));
        });
        // A peer whose pages settle nothing would keep this loop forever.
        if (settled == 0)
            throw FormatError("Invalid attachment page: nothing sent");
    }
}

// Fetches one page, stores the asked attachments from it and returns which ids the peer says it
// sent. Those ids come from the response alone, so one can count as sent although its contents
// were dropped or not saved.
QCoro::Task<CorvaneSync::Page> CorvaneSync::_fetchPage(QPointer<CorvaneConnection> connection,
                                                       QString vaultId, QStringList ids,
                                                       bool binary) {
    // Binary attachments come as messages of their own before the response that ends the page.
    auto messages = std::make_shared<QList<QByteArray>>();
    QMetaObject::Connection collecting;
    // Connected before the request goes out, or a message arriving early would be lost.
    if (binary)
        collecting =
            QObject::connect(&alive(connection), &CorvaneConnection::binaryReceived,
                             [messages](const QByteArray& bytes) { messages->append(bytes); });
    nlohmann::ordered_json idList = nlohmann::ordered_json::array();
    for (const QString& id : ids)
        idList.push_back(id.toStdString());
    CorvaneResponse response;
    std::exception_ptr failure;
    // The exception is held back until the slot is disconnected; leaving at once would keep it
    // collecting after this page.
    try {
        const auto pending = alive(connection)
                                 .request(CorvaneRequestAction::attachmentFetch,
                                          {{"vaultId", vaultId.toStdString()},
                                           {"attachmentIds", std::move(idList)},
                                           {"binary", binary}});
        auto waiting = pending.take();
        response = co_await waiting;
    } catch (...) {
        failure = std::current_exception();
    }
    // Without binary transfer `collecting` is a default Connection, for which disconnect does
    // nothing but return false.
    QObject::disconnect(collecting);
    if (failure)
        std::rethrow_exception(failure);
    requireOk(response, "Attachment sync failed");
    const auto& sent = json::member(response.payload, "sent");
    const auto& more = json::member(response.payload, "more");
    if (!sent.is_array() || !more.is_boolean())
        throw FormatError("Invalid attachment page");
    // `sent` and `more` refer into the payload, so they are copied out before the code below adds
    // to it or replaces it.
    Page page;
    page.more = more.get<bool>();
    const QSet<QString> asked(ids.cbegin(), ids.cend());
    for (const auto& id : sent)
        if (id.is_string())
            page.sent.insert(QString::fromStdString(id.get<std::string>()));

    QList<CorvaneSyncAttachment> received;
    if (binary) {
        // The signal carries any binary message on the connection, so those that do not read as an
        // attachment or belong to another request are dropped.
        for (QByteArray& message : *messages) {
            auto attachment = sync_extensions::readBinaryAttachment(std::move(message));
            if (attachment && attachment->requestId == response.requestId)
                received.append(std::move(attachment->attachment));
        }
        messages->clear();
    } else {
        auto& attachments = response.payload["attachments"];
        if (!attachments.is_array())
            throw FormatError("Invalid attachment page");
        for (auto& element : attachments) {
            if (!element.is_object())
                continue;
            received.append(CorvaneSyncAttachment::fromJson(element));
            element = nullptr;
        }
    }
    response.payload = nlohmann::ordered_json::object();
    // Attachments nobody asked for are passed over, and _storeAttachment checks the vault.
    for (auto& attachment : received)
        if (asked.contains(attachment.meta.attachmentId))
            co_await _storeAttachment(std::move(attachment), vaultId);
    co_return page;
}

} // namespace corvane
