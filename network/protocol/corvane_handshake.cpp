#include "network/protocol/corvane_handshake.h"

#include "common/errors.h"
#include "network/protocol/json_fields.h"

namespace corvane {

QStringList CorvaneHandshake::supportedCapabilities() {
    return {QString::fromLatin1(CorvaneCapability::cardKeys),
            QString::fromLatin1(CorvaneCapability::attachmentsPaged),
            QString::fromLatin1(CorvaneCapability::attachmentsBinary)};
}

bool CorvaneHandshake::speaks(const char* capability) const {
    return capabilities.contains(QLatin1String(capability));
}

nlohmann::ordered_json CorvaneHandshake::toJson() const {
    nlohmann::ordered_json json = {{"type", "handshake"},
                                   {"protocolVersion", protocolVersion},
                                   {"deviceId", deviceId.toStdString()},
                                   {"deviceName", deviceName.toStdString()},
                                   {"ownerId", ownerId.toStdString()}};
    if (!capabilities.isEmpty()) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const QString& capability : capabilities)
            list.push_back(capability.toStdString());
        json["capabilities"] = std::move(list);
    }
    return json;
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
    // Optional and only a hint: a peer that lists something odd still speaks the first version.
    const auto& capabilities = json::member(json, "capabilities");
    if (capabilities.is_array())
        for (const auto& capability : capabilities)
            if (capability.is_string())
                handshake.capabilities.append(
                    QString::fromStdString(capability.get_ref<const std::string&>()));
    return handshake;
}

} // namespace corvane
