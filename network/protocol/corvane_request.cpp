/*
 * Turns requests into JSON and back. A request goes out either as a whole tree from `toJson` or as
 * text begun by `writeHead`, and `fromJson` reads both alike.
 */
#include "network/protocol/corvane_request.h"

#include "common/errors.h"
#include "network/protocol/json_fields.h"

namespace corvane {

nlohmann::ordered_json CorvaneRequest::toJson() const {
    return {{"type", "request"},
            {"requestId", requestId.toStdString()},
            {"action", requestActionToString(action).toStdString()},
            {"payload", payload}};
}

// The literal pieces repeat the keys and order of `toJson` by hand, so a change to one needs the
// same change in the other.
void CorvaneRequest::writeHead(JsonTextWriter& writer, const QString& requestId,
                               CorvaneRequestAction action) {
    writer.raw("{\"type\":\"request\",\"requestId\":");
    writer.value(requestId.toStdString());
    writer.raw(",\"action\":");
    writer.value(requestActionToString(action).toStdString());
    writer.raw(",\"payload\":");
}

CorvaneRequest CorvaneRequest::fromJson(nlohmann::ordered_json json) {
    if (!json::hasString(json, "type", "request"))
        throw FormatError("Invalid request type");
    CorvaneRequest request;
    request.requestId = json::nonEmptyString(json, "requestId", "Invalid requestId");
    const QString action = json::nonEmptyString(json, "action", "Invalid request action");
    const auto& payload = json::member(json, "payload");
    if (!payload.is_null() && !payload.is_object())
        throw FormatError("Invalid request payload");
    // Looked up after the payload check: an unknown action with the payload [] fails as "Invalid
    // request payload".
    request.action = requestActionFromString(action);
    if (payload.is_object())
        request.payload = std::move(json["payload"]);
    return request;
}

} // namespace corvane
