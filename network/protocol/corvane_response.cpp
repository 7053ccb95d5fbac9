/*
 * Turns responses into JSON and back. Successes with a large payload can start as text from
 * `writeSuccessHead`, while `failure` builds the record for an error, which `toJson` then writes
 * out.
 */
#include "network/protocol/corvane_response.h"

#include "common/errors.h"
#include "network/protocol/json_fields.h"

namespace corvane {

nlohmann::ordered_json CorvaneResponse::toJson() const {
    nlohmann::ordered_json json = {{"type", "response"},
                                   {"requestId", requestId.toStdString()},
                                   {"ok", ok},
                                   {"payload", payload}};
    if (error)
        json["error"] = error->toStdString();
    return json;
}

// Fixes "ok" to true before any payload is written, so a sender must know that the request
// succeeded before it starts; a failure goes through `toJson` instead.
void CorvaneResponse::writeSuccessHead(JsonTextWriter& writer, const QString& requestId) {
    writer.raw("{\"type\":\"response\",\"requestId\":");
    writer.value(requestId.toStdString());
    writer.raw(",\"ok\":true,\"payload\":");
}

CorvaneResponse CorvaneResponse::fromJson(nlohmann::ordered_json json) {
    if (!json::hasString(json, "type", "response"))
        throw FormatError("Invalid response type");
    CorvaneResponse response;
    response.requestId = json::nonEmptyString(json, "requestId", "Invalid response requestId");
    const auto& ok = json::member(json, "ok");
    if (!ok.is_boolean())
        throw FormatError("Invalid response status");
    response.ok = ok.get<bool>();
    const auto& payload = json::member(json, "payload");
    if (!payload.is_null() && !payload.is_object())
        throw FormatError("Invalid response payload");
    const auto& error = json::member(json, "error");
    if (!error.is_null() && !error.is_string())
        throw FormatError("Invalid response error");
    // "ok" and "error" are read independently: a response with "ok" true and an error text is
    // accepted and keeps both.
    if (error.is_string())
        response.error = QString::fromStdString(error.get_ref<const std::string&>());
    // The payload is moved out of the by-value `json`, which spares a copy of a large tree; this
    // comes last, once every check has passed.
    if (payload.is_object())
        response.payload = std::move(json["payload"]);
    return response;
}

// Relies on the member defaults for the rest, so the peer receives "ok" false and "payload" {}
// beside the error.
CorvaneResponse CorvaneResponse::failure(QString requestId, QString error) {
    CorvaneResponse response;
    response.requestId = std::move(requestId);
    response.error = std::move(error);
    return response;
}

} // namespace corvane
