#pragma once

#include "common/instant.h"

#include <QMetaType>
#include <QString>

#include <nlohmann/json.hpp>
#include <optional>

namespace corvane {

// A peer that discovery has seen, remembered for later syncs and notifications.
struct CorvaneKnownDevice {
    QString deviceId;
    QString deviceName;
    QString host;
    int port = 0;
    Instant firstSeen;
    Instant lastSeen;
    std::optional<Instant> lastConnected; // kept when present; this system never sets it

    friend bool operator==(const CorvaneKnownDevice&, const CorvaneKnownDevice&) = default;

    // The same device seen again: id, firstSeen and lastConnected stay.
    CorvaneKnownDevice copyWith(QString newName, QString newHost, Instant newLastSeen,
                                int newPort) const;

    // The seven keys in order; "lastConnected" is null when absent.
    nlohmann::ordered_json toJson() const;
    // FormatError naming the first field that does not read ("Invalid deviceId", …).
    static CorvaneKnownDevice fromJson(const nlohmann::ordered_json& json);
};

} // namespace corvane

Q_DECLARE_METATYPE(corvane::CorvaneKnownDevice)
