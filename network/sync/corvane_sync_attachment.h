#pragma once

#include "network/protocol/json_text_writer.h"
#include "network/sync/corvane_sync_meta_attachment.h"

#include <QByteArray>

namespace corvane {

// An attachment with its sealed contents, as sync sends it.
struct CorvaneSyncAttachment {
    CorvaneSyncMetaAttachment meta;
    QByteArray encryptedData;

    friend bool operator==(const CorvaneSyncAttachment&, const CorvaneSyncAttachment&) = default;

    // The metadata's keys, then "encryptedData".
    nlohmann::ordered_json toJson() const;
    // The same object as text, the bytes written straight as numbers.
    void writeJson(JsonTextWriter& writer) const;
    static CorvaneSyncAttachment fromJson(const nlohmann::ordered_json& json);
};

} // namespace corvane
