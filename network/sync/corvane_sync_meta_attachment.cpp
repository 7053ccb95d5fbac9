/*
 * Maps attachment metadata between the database row and JSON; the sealed contents are handled by
 * CorvaneSyncAttachment, which adds its bytes to the object built here.
 */
#include "network/sync/corvane_sync_meta_attachment.h"

#include "network/protocol/json_fields.h"

namespace corvane {

CorvaneSyncMetaAttachment CorvaneSyncMetaAttachment::fromAttachment(const Attachment& row) {
    // Matched by position, as in toAttachment, so the field order of both types matters.
    return {row.attachmentId, row.vaultId, row.name, row.mimeType, row.size};
}

Attachment CorvaneSyncMetaAttachment::toAttachment() const {
    return {attachmentId, vaultId, name, mimeType, size};
}

nlohmann::ordered_json CorvaneSyncMetaAttachment::toJson() const {
    return {{"attachmentId", attachmentId.toStdString()},
            {"vaultId", vaultId.toStdString()},
            {"name", name.toStdString()},
            {"mimeType", mimeType.toStdString()},
            {"size", size}};
}

CorvaneSyncMetaAttachment CorvaneSyncMetaAttachment::fromJson(const nlohmann::ordered_json& json) {
    CorvaneSyncMetaAttachment meta;
    meta.attachmentId = json::nonEmptyString(json, "attachmentId", "Invalid attachmentId");
    meta.vaultId = json::nonEmptyString(json, "vaultId", "Invalid vaultId");
    // CorvaneSync also lists attachments it knows by id only, with empty name and type and size 0;
    // stricter checks here would refuse such entries.
    meta.name = json::anyString(json, "name", "Invalid attachment name");
    meta.mimeType = json::anyString(json, "mimeType", "Invalid attachment mimeType");
    meta.size = json::integerAtLeast(json, "size", 0, "Invalid attachment size");
    return meta;
}

} // namespace corvane
