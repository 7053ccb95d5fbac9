/*
 * Turns card keys, attachment ids and whole attachments into the forms two peers compare or send.
 * Both digests first reduce each item to JSON text and then share one helper that sorts and
 * hashes. The binary message has a writer and a reader that mirror each other, so a change to the
 * layout must be made in both. Bad input ends differently by path: a malformed card key throws,
 * while a malformed binary message gives an empty result.
 */
#include "network/sync/sync_extensions.h"

#include "common/errors.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace corvane::sync_extensions {

namespace {

// The line break closes each item, so "ab" alone hashes as "ab\n" but "a" and "b" hash as
// "a\nb\n". Duplicates are not removed: a repeated item changes the digest.
QString digestOf(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const std::string& line : lines) {
        hash.addData(QByteArrayView(line.data(), qsizetype(line.size())));
        hash.addData(QByteArrayView("\n", 1));
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

nlohmann::ordered_json cardKeyToJson(const CardKey& key) {
    return nlohmann::ordered_json::array(
        {key.cardId.toStdString(), key.revision, key.deviceId.toStdString()});
}

CardKey cardKeyFromJson(const nlohmann::ordered_json& json) {
    // The size is checked before any index is used. A revision written as 3.0 is refused, since it
    // parses as a floating-point number.
    if (!json.is_array() || json.size() != 3 || !json[0].is_string() ||
        !json[1].is_number_integer() || !json[2].is_string())
        throw FormatError("Invalid card key");
    return {QString::fromStdString(json[0].get<std::string>()), json[1].get<std::int64_t>(),
            QString::fromStdString(json[2].get<std::string>())};
}

std::string cardKeyText(const CardKey& key) {
    return cardKeyToJson(key).dump();
}

QString cardKeysDigest(const QList<CardKey>& keys) {
    std::vector<std::string> lines;
    lines.reserve(std::size_t(keys.size()));
    for (const CardKey& key : keys)
        lines.push_back(cardKeyText(key));
    return digestOf(std::move(lines));
}

QString attachmentIdsDigest(const QStringList& ids) {
    std::vector<std::string> lines;
    lines.reserve(std::size_t(ids.size()));
    for (const QString& id : ids)
        lines.push_back(nlohmann::ordered_json(id.toStdString()).dump());
    return digestOf(std::move(lines));
}

QByteArrayList binaryAttachmentMessage(const QString& requestId,
                                       const CorvaneSyncAttachment& attachment) {
    nlohmann::ordered_json header = {{"requestId", requestId.toStdString()}};
    const nlohmann::ordered_json meta = attachment.meta.toJson();
    for (const auto& [key, value] : meta.items())
        header[key] = value;
    const std::string text = header.dump();
    QByteArray head(4, '\0');
    // A header of 300 bytes is announced as 00 00 01 2C.
    qToBigEndian(quint32(text.size()), head.data());
    head.append(text.data(), qsizetype(text.size()));
    return {head, attachment.encryptedData};
}

std::optional<BinaryAttachment> readBinaryAttachment(QByteArray message) {
    if (message.size() < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(message.constData());
    // Compared with what is left after the prefix: a 10-byte message leaves 6, so a length of 7 is
    // refused before the parser could run past the end.
    if (length > quint32(message.size() - 4))
        return std::nullopt;
    try {
        const auto header = nlohmann::ordered_json::parse(message.constData() + 4,
                                                          message.constData() + 4 + length);
        // A missing requestId reads as null and so fails the string test like a wrong type does.
        if (!header.is_object() || !header.value("requestId", nlohmann::ordered_json()).is_string())
            return std::nullopt;
        BinaryAttachment received;
        received.requestId = QString::fromStdString(header["requestId"].get<std::string>());
        received.attachment.meta = CorvaneSyncMetaAttachment::fromJson(header);
        // Comes after parsing, which reads these same bytes. A 300-byte header removes 304.
        message.remove(0, 4 + qsizetype(length));
        received.attachment.encryptedData = std::move(message);
        return received;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace corvane::sync_extensions
