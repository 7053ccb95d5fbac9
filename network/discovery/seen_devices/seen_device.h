#pragma once

#include "common/instant.h"

#include <QMetaType>
#include <QString>

#include <nlohmann/json.hpp>

namespace corvane {

// A device this one has synced with, whoever it claimed to be.
struct SeenDevice {
    QString deviceId;
    QString deviceName;
    bool verified = false; // proved this identity at least once; never goes back to false
    Instant firstSeen;
    Instant lastSeen;

    friend bool operator==(const SeenDevice&, const SeenDevice&) = default;

    // {"deviceId","deviceName","verified","firstSeen","lastSeen"}, in this order.
    nlohmann::ordered_json toJson() const;
    // FormatError naming the first field that does not read ("Invalid deviceId", …).
    static SeenDevice fromJson(const nlohmann::ordered_json& json);
};

} // namespace corvane

Q_DECLARE_METATYPE(corvane::SeenDevice)
