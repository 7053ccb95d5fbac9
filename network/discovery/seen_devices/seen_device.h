#pragma once

#include "common/instant.h"

#include <QMetaType>
#include <QString>

#include <nlohmann/json.hpp>
#include <optional>

namespace corvane {

// A device this one has synced with or refused, whoever it claimed to be.
struct SeenDevice {
    QString deviceId;
    QString deviceName;
    bool verified = false; // proved this identity at least once; never goes back to false
    Instant firstSeen;
    Instant lastSeen;
    // The owner allowed it to sync without proof (a first-version device); dropped once it
    // proves the identity, so that nobody can later pass as it without proof.
    bool allowed = false;
    // Where it last came from, when known.
    QString address{};
    // When it was last refused for coming without proof.
    std::optional<Instant> lastRefused{};

    // Refused for coming without proof, and neither verified nor allowed since.
    bool isRefused() const { return lastRefused && !verified && !allowed; }

    friend bool operator==(const SeenDevice&, const SeenDevice&) = default;

    // {"deviceId","deviceName","verified","firstSeen","lastSeen"[,"allowed"][,"address"]
    // [,"lastRefused"]}, in this order; the last three only when set.
    nlohmann::ordered_json toJson() const;
    // FormatError naming the first field that does not read ("Invalid deviceId", …).
    static SeenDevice fromJson(const nlohmann::ordered_json& json);
};

} // namespace corvane

Q_DECLARE_METATYPE(corvane::SeenDevice)
