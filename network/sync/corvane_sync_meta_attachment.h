#pragma once

#include "data/tables/attachment.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace corvane {

// One attachment's metadata as sync sends it.
struct CorvaneSyncMetaAttachment {
    QString attachmentId;
    QString vaultId;
    QString name;
    QString mimeType;
    std::int64_t size = 0;

    friend bool operator==(const CorvaneSyncMetaAttachment&,
                           const CorvaneSyncMetaAttachment&) = default;

    static CorvaneSyncMetaAttachment fromAttachment(const Attachment& row);
    Attachment toAttachment() const;
    // {"attachmentId","vaultId","name","mimeType","size"}, in order.
    nlohmann::ordered_json toJson() const;
    // Checks in key order; "name" and "mimeType" may be empty.
    static CorvaneSyncMetaAttachment fromJson(const nlohmann::ordered_json& json);
};

} // namespace corvane
