/*
 * Writes and reads the JSON datagrams that scanning and answering devices exchange. The writers
 * build an object key by key and encode it. The readers both start with objectOf, which turns any
 * malformed input into nothing, then check the type and the members they need. Bad input from the
 * network thus ends as false or nothing, not as an exception.
 */
#include "network/discovery/broadcast/corvane_discovery_datagram.h"

#include "network/discovery/service/corvane_discovered_device.h"

#include <QByteArrayView>

#include <nlohmann/json.hpp>

namespace corvane::discovery_datagram {

namespace {

using Json = nlohmann::ordered_json;

// The datagram as a JSON object, or nothing when it is not UTF-8 JSON holding an object.
std::optional<Json> objectOf(const QByteArray& datagram) {
    if (!QByteArrayView(datagram).isValidUtf8())
        return std::nullopt;
    // The last argument turns exceptions off: text that does not parse gives a discarded value,
    // which fails the object test just as an array or a number does.
    Json json = Json::parse(datagram.constBegin(), datagram.constEnd(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    return json;
}

std::optional<std::string> stringMember(const Json& json, const char* key) {
    const auto it = json.find(key);
    // A missing member and one of another type look the same to the caller.
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

QByteArray encode(const Json& json) {
    return QByteArray::fromStdString(json.dump());
}

} // namespace

QByteArray request(const QString& deviceId) {
    // ordered_json writes keys in the order they are added, so the order of these assignments is
    // the order in the datagram.
    Json json = Json::object();
    json["type"] = "corvane.discovery.request";
    json["version"] = protocolVersion;
    json["deviceId"] = deviceId.toStdString();
    return encode(json);
}

QByteArray response(const QString& deviceId, const std::optional<QString>& deviceName, int port) {
    Json json = Json::object();
    json["type"] = "corvane.discovery.response";
    json["version"] = protocolVersion;
    json["deviceId"] = deviceId.toStdString();
    if (deviceName)
        json["deviceName"] = deviceName->toStdString();
    json["port"] = port;
    return encode(json);
}

bool isRequestToAnswer(const QByteArray& datagram, const QString& ownDeviceId) {
    const auto json = objectOf(datagram);
    // A missing type is an empty optional, which never equals the text, so it is refused here too.
    if (!json || stringMember(*json, "type") != "corvane.discovery.request")
        return false;
    // A request without an id of its own cannot be this device's: it is answered.
    const auto id = json->find("deviceId");
    // An id that is not a string counts as none: {"deviceId":5} is answered.
    return id == json->end() || !id->is_string() ||
           QString::fromStdString(id->get<std::string>()) != ownDeviceId;
}

// "version" is not looked at, so an answer of another version is accepted when its other members
// fit.
std::optional<Answer> readResponse(const QByteArray& datagram, const QString& ownDeviceId) {
    const auto json = objectOf(datagram);
    if (!json || stringMember(*json, "type") != "corvane.discovery.response")
        return std::nullopt;
    const auto id = stringMember(*json, "deviceId");
    if (!id || id->empty() || QString::fromStdString(*id) == ownDeviceId)
        return std::nullopt;
    // A device of this version that syncs with no first-version device gives no name.
    const bool named = json->contains("deviceName");
    // `named` tells a missing name from a bad one: without the key the fallback name is used,
    // while "" or null refuses the whole answer.
    const auto name = stringMember(*json, "deviceName");
    if (named && (!name || name->empty()))
        return std::nullopt;
    const auto port = json->find("port");
    // A number written with a fraction is refused even when whole: 39871.0 is not an integer here.
    if (port == json->end() || !port->is_number_integer())
        return std::nullopt;
    // Unsigned values are capped before the cast, since they may exceed what long long holds. The
    // cap lies above 65535, so the range check still refuses them: 39871 stays 39871, 99999
    // becomes 70000 and fails.
    const auto value =
        port->is_number_unsigned()
            ? static_cast<long long>(std::min<std::uint64_t>(port->get<std::uint64_t>(), 70000))
            : port->get<long long>();
    if (value < 1 || value > 65535)
        return std::nullopt;
    const QString deviceId = QString::fromStdString(*id);
    return Answer{deviceId, named ? QString::fromStdString(*name) : fallbackDeviceName(deviceId),
                  static_cast<int>(value)};
}

} // namespace corvane::discovery_datagram
