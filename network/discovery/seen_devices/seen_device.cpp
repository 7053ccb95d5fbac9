/*
 * Turns the record of a seen device into JSON and back. Writing leaves out optional fields that
 * are not set, and reading takes their absence as the default, so the two must change together.
 * Reading throws at the first field that does not fit, so a caller gets a complete record or none.
 */
#include "network/discovery/seen_devices/seen_device.h"

#include "common/errors.h"
#include "network/protocol/json_fields.h"

namespace corvane {

nlohmann::ordered_json SeenDevice::toJson() const {
    // ordered_json keeps keys in insertion order, so the order of these assignments is the order
    // in the stored text.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["deviceId"] = deviceId.toStdString();
    json["deviceName"] = deviceName.toStdString();
    json["verified"] = verified;
    json["firstSeen"] = formatIsoInstant(firstSeen).toStdString();
    json["lastSeen"] = formatIsoInstant(lastSeen).toStdString();
    if (allowed)
        json["allowed"] = true;
    if (!address.isEmpty())
        json["address"] = address.toStdString();
    if (lastRefused)
        json["lastRefused"] = formatIsoInstant(*lastRefused).toStdString();
    return json;
}

SeenDevice SeenDevice::fromJson(const nlohmann::ordered_json& json) {
    SeenDevice device;
    device.deviceId = json::nonEmptyString(json, "deviceId", "Invalid deviceId");
    device.deviceName = json::nonEmptyString(json, "deviceName", "Invalid deviceName");
    const auto& verified = json::member(json, "verified");
    if (!verified.is_boolean())
        throw FormatError("Invalid verified");
    device.verified = verified.get<bool>();
    constexpr const char* badTimestamps = "Invalid device timestamps";
    device.firstSeen = parseIsoInstant(json::anyString(json, "firstSeen", badTimestamps));
    device.lastSeen = parseIsoInstant(json::anyString(json, "lastSeen", badTimestamps));
    // Optional: records written before these were known lack them.
    const auto& allowed = json::member(json, "allowed");
    if (!allowed.is_null() && !allowed.is_boolean())
        throw FormatError("Invalid allowed");
    // Null and booleans are all that is left here. Null reads as false, and the type test comes
    // first because get<bool> throws on null.
    device.allowed = allowed.is_boolean() && allowed.get<bool>();
    if (!json::member(json, "address").is_null())
        device.address = json::anyString(json, "address", "Invalid address");
    if (!json::member(json, "lastRefused").is_null())
        device.lastRefused = parseIsoInstant(json::anyString(json, "lastRefused", badTimestamps));
    return device;
}

} // namespace corvane
