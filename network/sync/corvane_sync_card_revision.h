#pragma once

#include "data/tables/card.h"
#include "network/protocol/json_text_writer.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <exception>
#include <nlohmann/json.hpp>

namespace corvane {

// One stored card revision as sync sends it; the sealed data travels unopened.
struct CorvaneSyncCardRevision {
    QString cardId;
    QString vaultId;
    std::int64_t revision = 0;
    QDateTime createdAt;
    QString deviceId;
    QString deviceName;
    QByteArray encryptedData;

    friend bool operator==(const CorvaneSyncCardRevision&,
                           const CorvaneSyncCardRevision&) = default;

    static CorvaneSyncCardRevision fromCard(Card card);
    Card toCard() &&;
    // {"cardId","vaultId","revision","createdAt","deviceId","deviceName","encryptedData"}.
    nlohmann::ordered_json toJson() const;
    // The same object as text, the bytes written straight as numbers.
    void writeJson(JsonTextWriter& writer) const;
    // Checks in key order; "revision" before the rest and "createdAt" parsed last.
    static CorvaneSyncCardRevision fromJson(const nlohmann::ordered_json& json);

    // The revisions of `vaultId` in a received card list, in order; elements that are not
    // objects are passed over, and each is freed once read (a list may be large). Reading stops
    // at the first revision that does not read: what was read before it is returned and its
    // failure put in `failure`, so the caller stores those, then raises.
    static QList<CorvaneSyncCardRevision>
    readInVault(nlohmann::ordered_json cards, const QString& vaultId, std::exception_ptr& failure);
};

} // namespace corvane
