#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace corvane {

// What a device says about itself when a connection opens. It carries no proof: a peer is
// taken to belong to the owner it names.
struct CorvaneHandshake {
    static constexpr int protocolVersion = 1;

    QString deviceId;
    QString deviceName;
    QString ownerId;

    friend bool operator==(const CorvaneHandshake&, const CorvaneHandshake&) = default;

    // {"type":"handshake","protocolVersion":1,"deviceId","deviceName","ownerId"}, in order.
    nlohmann::ordered_json toJson() const;
    // FormatError with the first failed check's message.
    static CorvaneHandshake fromJson(const nlohmann::ordered_json& json);
};

} // namespace corvane
