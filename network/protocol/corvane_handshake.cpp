#include "network/protocol/corvane_handshake.h"

#include "common/errors.h"
#include "network/protocol/json_fields.h"

namespace corvane {

nlohmann::ordered_json CorvaneHandshake::toJson() const {
    return {{"type", "handshake"},
            {"protocolVersion", protocolVersion},
            {"deviceId", deviceId.toStdString()},
            {"deviceName", deviceName.toStdString()},
            {"ownerId", ownerId.toStdString()}};
}

CorvaneHandshake CorvaneHandshake::fromJson(const nlohmann::ordered_json& json) {
    if (!json::hasString(json, "type", "handshake"))
        throw FormatError("Invalid handshake type");
    const auto& version = json::member(json, "protocolVersion");
    if (!version.is_number() || version.get<double>() != protocolVersion)
        throw FormatError("Unsupported protocol version: " + version.dump());
    CorvaneHandshake handshake;
    handshake.deviceId = json::nonEmptyString(json, "deviceId", "Invalid deviceId");
    handshake.deviceName = json::nonEmptyString(json, "deviceName", "Invalid deviceName");
    handshake.ownerId = json::nonEmptyString(json, "ownerId", "Invalid ownerId");
    return handshake;
}

} // namespace corvane
