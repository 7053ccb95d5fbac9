/*
 * Converts card revisions between the database row, a JSON object and JSON text, and reads whole
 * received lists. Sealed data is moved or copied as bytes and not interpreted. Both JSON forms
 * start from fieldsBeforeData, so their keys and order stay the same.
 */
#include "network/sync/corvane_sync_card_revision.h"

#include "common/errors.h"
#include "network/protocol/json_fields.h"
#include "network/sync/sync_time.h"

namespace corvane {

namespace {

nlohmann::ordered_json fieldsBeforeData(const CorvaneSyncCardRevision& card) {
    return {{"cardId", card.cardId.toStdString()},
            {"vaultId", card.vaultId.toStdString()},
            {"revision", card.revision},
            {"createdAt", syncTimeToString(card.createdAt).toStdString()},
            {"deviceId", card.deviceId.toStdString()},
            {"deviceName", card.deviceName.toStdString()}};
}

} // namespace

// The values are matched by position here and in toCard, so a change in the field order of either
// type has to be followed in both.
CorvaneSyncCardRevision CorvaneSyncCardRevision::fromCard(Card card) {
    return {std::move(card.cardId),       std::move(card.vaultId),  card.revision,
            std::move(card.createdAt),    std::move(card.deviceId), std::move(card.deviceName),
            std::move(card.encryptedData)};
}

Card CorvaneSyncCardRevision::toCard() && {
    return {std::move(cardId),       std::move(vaultId),  revision,
            std::move(createdAt),    std::move(deviceId), std::move(deviceName),
            std::move(encryptedData)};
}

nlohmann::ordered_json CorvaneSyncCardRevision::toJson() const {
    auto json = fieldsBeforeData(*this);
    auto& bytes = json["encryptedData"] = nlohmann::ordered_json::array();
    for (const char byte : encryptedData)
        bytes.push_back(static_cast<unsigned char>(byte));
    return json;
}

void CorvaneSyncCardRevision::writeJson(JsonTextWriter& writer) const {
    writer.openObject(fieldsBeforeData(*this));
    writer.raw(",\"encryptedData\":");
    writer.bytes(encryptedData);
    writer.raw("}");
}

CorvaneSyncCardRevision CorvaneSyncCardRevision::fromJson(const nlohmann::ordered_json& json) {
    CorvaneSyncCardRevision card;
    card.cardId = json::nonEmptyString(json, "cardId", "Invalid cardId");
    card.vaultId = json::nonEmptyString(json, "vaultId", "Invalid vaultId");
    card.revision = json::integerAtLeast(json, "revision", 1, "Invalid revision");
    const QString createdAt = json::anyString(json, "createdAt", "Invalid createdAt");
    card.deviceId = json::nonEmptyString(json, "deviceId", "Invalid deviceId");
    card.deviceName = json::nonEmptyString(json, "deviceName", "Invalid deviceName");
    card.encryptedData = json::bytes(json, "encryptedData");
    // With a bad time and a bad deviceId in one record, the deviceId is the error reported, as
    // this runs after the other fields are read.
    const auto time = syncTimeFromString(createdAt);
    if (!time)
        throw FormatError("Invalid createdAt");
    card.createdAt = *time;
    return card;
}

QList<CorvaneSyncCardRevision> CorvaneSyncCardRevision::readInVault(nlohmann::ordered_json cards,
                                                                    const QString& vaultId,
                                                                    std::exception_ptr& failure) {
    QList<CorvaneSyncCardRevision> received;
    // `failure` is written only on an exception, so the caller must pass it in null. If the third
    // of five elements is bad, the first two are returned and the last two are not looked at.
    try {
        for (auto& element : cards) {
            if (!element.is_object())
                continue;
            // The vault is compared after the full read, so a malformed revision of another vault
            // also stops the list.
            CorvaneSyncCardRevision revision = fromJson(element);
            element = nullptr;
            if (revision.vaultId == vaultId)
                received.append(std::move(revision));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    return received;
}

} // namespace corvane
