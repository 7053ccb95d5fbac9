/*
 * Converts a known-device record to its stored JSON object and back. Writing puts out whatever the
 * struct holds, while reading checks the fields in turn and throws on the first that fails, so a
 * record with an empty name or port 0 can be written but does not read back. The store's upsert
 * depends on that difference to test a record before saving it.
 */
#include "network/discovery/known_devices/corvane_known_device.h"

#include "common/errors.h"

namespace corvane {

namespace {

QString nonEmptyString(const nlohmann::ordered_json& json, const char* key, const char* error) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        throw FormatError(error);
    return QString::fromStdString(it->get<std::string>());
}

// A missing key, a null and a value of another type all give nothing, so the caller decides what
// absence means: fromJson refuses a record without firstSeen or lastSeen but accepts one without
// lastConnected.
std::optional<QString> stringMember(const nlohmann::ordered_json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

CorvaneKnownDevice CorvaneKnownDevice::copyWith(QString newName, QString newHost,
                                                Instant newLastSeen, int newPort) const {
    CorvaneKnownDevice copy = *this;
    copy.deviceName = std::move(newName);
    copy.host = std::move(newHost);
    copy.lastSeen = newLastSeen;
    copy.port = newPort;
    return copy;
}

nlohmann::ordered_json CorvaneKnownDevice::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["deviceId"] = deviceId.toStdString();
    json["deviceName"] = deviceName.toStdString();
    json["host"] = host.toStdString();
    json["port"] = port;
    json["firstSeen"] = formatIsoInstant(firstSeen).toStdString();
    json["lastSeen"] = formatIsoInstant(lastSeen).toStdString();
    // Both arms are built as JSON values because the conditional operator needs one common type
    // for a string and null.
    json["lastConnected"] =
        lastConnected ? nlohmann::ordered_json(formatIsoInstant(*lastConnected).toStdString())
                      : nlohmann::ordered_json(nullptr);
    return json;
}

CorvaneKnownDevice CorvaneKnownDevice::fromJson(const nlohmann::ordered_json& json) {
    CorvaneKnownDevice device;
    device.deviceId = nonEmptyString(json, "deviceId", "Invalid deviceId");
    device.deviceName = nonEmptyString(json, "deviceName", "Invalid deviceName");
    device.host = nonEmptyString(json, "host", "Invalid host");
    const auto port = json.find("port");
    // A JSON integer only: 39871.0 or "39871" is no port.
    if (port == json.end() || !port->is_number_integer() || port->get<long long>() < 1 ||
        port->get<long long>() > 65535)
        throw FormatError("Invalid port");
    // In 1 to 65535 by now, so the narrowing to int loses nothing.
    device.port = port->get<int>();
    const auto firstSeen = stringMember(json, "firstSeen");
    const auto lastSeen = stringMember(json, "lastSeen");
    if (!firstSeen || !lastSeen)
        throw FormatError("Invalid device timestamps");
    device.firstSeen = parseIsoInstant(*firstSeen);
    device.lastSeen = parseIsoInstant(*lastSeen);
    // A lastConnected that is not a string counts as absent and becomes null at the next write.
    if (const auto lastConnected = stringMember(json, "lastConnected"))
        device.lastConnected = parseIsoInstant(*lastConnected);
    return device;
}

} // namespace corvane
