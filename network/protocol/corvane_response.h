#pragma once

#include "network/protocol/json_text_writer.h"

#include <QString>

#include <nlohmann/json.hpp>
#include <optional>

namespace corvane {

struct CorvaneResponse {
    QString requestId;
    bool ok = false;
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    std::optional<QString> error;

    friend bool operator==(const CorvaneResponse&, const CorvaneResponse&) = default;

    // {"type":"response","requestId","ok","payload"[,"error"]}, in order; "error" only when set.
    nlohmann::ordered_json toJson() const;
    // The text of a successful response up to its payload: the caller writes the payload
    // object and "}".
    static void writeSuccessHead(JsonTextWriter& writer, const QString& requestId);
    // FormatError with the first failed check's message; a missing or null payload reads as {},
    // a null error as none.
    static CorvaneResponse fromJson(nlohmann::ordered_json json);
    // ok false, an empty payload and `error`.
    static CorvaneResponse failure(QString requestId, QString error);
};

} // namespace corvane
