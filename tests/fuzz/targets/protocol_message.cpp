// A received message as the connection reads it: the JSON, then the handshake, request or
// response, then every record its payload may carry. Whatever a reader accepts must be written
// and read back to the same value; a refusal must be a FormatError, never another exception.
#include "common/errors.h"
#include "network/protocol/corvane_handshake.h"
#include "network/protocol/corvane_request.h"
#include "network/protocol/corvane_response.h"
#include "network/protocol/json_message_reader.h"
#include "network/sync/corvane_sync_attachment.h"
#include "network/sync/corvane_sync_card_revision.h"
#include "network/sync/corvane_sync_meta_attachment.h"
#include "network/sync/corvane_sync_vault.h"
#include "network/sync/sync_extensions.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/message_seeds.h"

using namespace corvane;
using namespace corvane::fuzz;

namespace {

using Json = nlohmann::ordered_json;

// Reads `json` with `read`; when it is accepted, its own JSON must read back to it.
template <typename Read, typename Write>
void readsBack(const Json& json, Read read, Write write, std::string_view what) {
    std::optional<decltype(read(json))> first;
    try {
        first = read(json);
    } catch (const FormatError&) {
        return;
    }
    try {
        check(read(write(*first)) == *first, std::string(what) + " reads back differently");
    } catch (const FormatError& error) {
        fail(std::string(what) + " refuses what it wrote: " + error.what());
    }
}

template <typename Record> void recordReadsBack(const Json& json, std::string_view what) {
    readsBack(
        json, [](const Json& element) { return Record::fromJson(element); },
        [](const Record& record) { return record.toJson(); }, what);
}

// Every record a payload may hold, wherever it sits: a reader must cope with any element.
void readRecords(const Json& payload) {
    for (const char* list : {"vaults", "cards", "attachments", "want", "keys", "have"}) {
        const Json& elements = payload.contains(list) ? payload[list] : Json();
        if (!elements.is_array())
            continue;
        std::exception_ptr failure;
        const QList<CorvaneSyncVault> owned =
            CorvaneSyncVault::readOwned(elements, QStringLiteral("owner"), failure);
        check(owned.size() <= qsizetype(elements.size()), "more vaults read than given");
        const QList<CorvaneSyncCardRevision> inVault =
            CorvaneSyncCardRevision::readInVault(elements, QStringLiteral("v"), failure);
        check(inVault.size() <= qsizetype(elements.size()), "more revisions read than given");
        for (const Json& element : elements) {
            recordReadsBack<CorvaneSyncVault>(element, "a vault");
            recordReadsBack<CorvaneSyncCardRevision>(element, "a card revision");
            recordReadsBack<CorvaneSyncMetaAttachment>(element, "an attachment's metadata");
            recordReadsBack<CorvaneSyncAttachment>(element, "an attachment");
            readsBack(element, &sync_extensions::cardKeyFromJson, &sync_extensions::cardKeyToJson,
                      "a card key");
        }
    }
}

} // namespace

CORVANE_FUZZ_TARGET(protocol_message) {
    Json message;
    try {
        message = readJsonMessage(
            QByteArrayView(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
    } catch (const FormatError&) {
        return;
    }
    const Json& type = message.is_object() && message.contains("type") ? message["type"] : Json();
    if (type == "handshake") {
        recordReadsBack<CorvaneHandshake>(message, "a handshake");
    } else if (type == "request") {
        recordReadsBack<CorvaneRequest>(message, "a request");
        try {
            readRecords(CorvaneRequest::fromJson(message).payload);
        } catch (const FormatError&) {
        }
    } else if (type == "response") {
        recordReadsBack<CorvaneResponse>(message, "a response");
        try {
            readRecords(CorvaneResponse::fromJson(message).payload);
        } catch (const FormatError&) {
        }
    }
}

CORVANE_FUZZ_SEEDS(protocol_message) {
    return protocolMessages();
}
