#include "services/card_codec/corvane_card_codec.h"

#include "common/errors.h"
#include "services/card_codec/canonical_payload_reader.h"

#include <nlohmann/json.hpp>

namespace corvane {

namespace {

QString textOf(const nlohmann::json& value) {
    const auto& text = value.get_ref<const std::string&>();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QByteArray CorvaneCardCodec::encode(const CorvaneCardPayload& payload) {
    nlohmann::ordered_json ids = nlohmann::ordered_json::array();
    for (const auto& id : payload.attachmentIds)
        ids.push_back(id.toStdString());
    const nlohmann::ordered_json object = {
        {"title", payload.title.toStdString()},
        {"text", payload.text.toStdString()},
        {"attachmentIds", std::move(ids)},
    };
    const std::string json = object.dump();
    return QByteArray(json.data(), static_cast<qsizetype>(json.size()));
}

CorvaneCardPayload CorvaneCardCodec::decode(QByteArrayView bytes) {
    // Stored payloads are nearly always in the encoded form; reading that form directly keeps
    // opening a vault of thousands of cards fast. Anything else takes the general path.
    if (auto payload = readCanonicalPayload(bytes))
        return std::move(*payload);

    nlohmann::json json;
    try {
        // The parser rejects malformed UTF-8 as well as malformed JSON. A number beyond a
        // double ("1e999") fails as out_of_range, not as parse_error.
        json = nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception& e) {
        throw FormatError(e.what());
    }
    if (!json.is_object())
        throw FormatError("Invalid Corvane card payload");
    const auto title = json.find("title");
    if (title == json.end() || !title->is_string())
        throw FormatError("Invalid card title");
    const auto text = json.find("text");
    if (text == json.end() || !text->is_string())
        throw FormatError("Invalid card text");
    const auto ids = json.find("attachmentIds");
    if (ids == json.end() || !ids->is_array())
        throw FormatError("Invalid attachmentIds");

    CorvaneCardPayload payload{textOf(*title), textOf(*text), {}};
    payload.attachmentIds.reserve(static_cast<qsizetype>(ids->size()));
    for (const auto& id : *ids) {
        if (!id.is_string())
            throw FormatError("Invalid attachmentIds element: not a string");
        payload.attachmentIds.append(textOf(id));
    }
    return payload;
}

} // namespace corvane
