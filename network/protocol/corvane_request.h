#pragma once

#include "network/protocol/corvane_request_action.h"
#include "network/protocol/json_text_writer.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace corvane {

struct CorvaneRequest {
    QString requestId;
    CorvaneRequestAction action = CorvaneRequestAction::syncVaults;
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();

    friend bool operator==(const CorvaneRequest&, const CorvaneRequest&) = default;

    // {"type":"request","requestId","action","payload"}, in order.
    nlohmann::ordered_json toJson() const;
    // The message text up to its payload: the caller writes the payload object and "}".
    static void writeHead(JsonTextWriter& writer, const QString& requestId,
                          CorvaneRequestAction action);
    // FormatError with the first failed check's message; a missing or null payload reads as {}.
    static CorvaneRequest fromJson(nlohmann::ordered_json json);
};

} // namespace corvane
