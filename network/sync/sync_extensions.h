#pragma once

#include "data/tables/card.h"
#include "network/sync/corvane_sync_attachment.h"

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// The pieces both sides of the sync extensions must agree on (docs/protocol.md): digests,
// card keys and binary attachment messages.
namespace corvane::sync_extensions {

// Sealed bytes an "attachments.fetch" answer carries at most, unless its first attachment
// alone is larger.
inline constexpr qint64 attachmentPageBytes = qint64(32) << 20;

// A card key on the wire: [cardId, revision, deviceId].
nlohmann::ordered_json cardKeyToJson(const CardKey& key);
// FormatError "Invalid card key" for anything else.
CardKey cardKeyFromJson(const nlohmann::ordered_json& json);
// The key's compact JSON text: what the digest hashes and what sets of keys compare.
std::string cardKeyText(const CardKey& key);

// Lower-case hex SHA-256 of the texts sorted by their bytes, each followed by "\n": for card
// keys their `cardKeyText`, for attachments each id as a JSON string. Equal sets give equal
// digests whatever their order.
QString cardKeysDigest(const QList<CardKey>& keys);
QString attachmentIdsDigest(const QStringList& ids);

// One attachment of an "attachments.fetch" answer as a binary message: a 4-byte big-endian
// length, that many bytes of a JSON header ({"requestId", then the metadata's keys}), then
// the sealed bytes. Two pieces, so the sealed bytes are never copied.
QByteArrayList binaryAttachmentMessage(const QString& requestId,
                                       const CorvaneSyncAttachment& attachment);
struct BinaryAttachment {
    QString requestId;
    CorvaneSyncAttachment attachment;
};
// std::nullopt when the message is no such attachment (it is then ignored). Taken by value:
// the sealed bytes are the message's own, with the header cut off in place.
std::optional<BinaryAttachment> readBinaryAttachment(QByteArray message);

} // namespace corvane::sync_extensions
