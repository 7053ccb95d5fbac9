/*
 * Turns an attachment with its sealed bytes into JSON and back, leaving the metadata keys to
 * CorvaneSyncMetaAttachment.
 */
#include "network/sync/corvane_sync_attachment.h"

#include "network/protocol/json_fields.h"

namespace corvane {

nlohmann::ordered_json CorvaneSyncAttachment::toJson() const {
    auto json = meta.toJson();
    auto& bytes = json["encryptedData"] = nlohmann::ordered_json::array();
    // Plain char may be signed: without the cast the byte 0xFF could be written as -1 instead of
    // 255.
    for (const char byte : encryptedData)
        bytes.push_back(static_cast<unsigned char>(byte));
    return json;
}

void CorvaneSyncAttachment::writeJson(JsonTextWriter& writer) const {
    writer.openObject(meta.toJson());
    writer.raw(",\"encryptedData\":");
    writer.bytes(encryptedData);
    writer.raw("}");
}

CorvaneSyncAttachment CorvaneSyncAttachment::fromJson(const nlohmann::ordered_json& json) {
    CorvaneSyncAttachment attachment;
    attachment.meta = CorvaneSyncMetaAttachment::fromJson(json);
    attachment.encryptedData = json::bytes(json, "encryptedData");
    return attachment;
}

} // namespace corvane
