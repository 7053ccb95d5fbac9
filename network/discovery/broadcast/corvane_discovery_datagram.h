#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvane {

// The two datagrams of the broadcast exchange, UTF-8 JSON objects with their keys in order.
namespace discovery_datagram {

inline constexpr int protocolVersion = 1;

// {"type":"corvane.discovery.request","version":1,"deviceId":…}
QByteArray request(const QString& deviceId);
// {"type":"corvane.discovery.response","version":1,"deviceId":…,"deviceName":…,"port":…};
// without a name, no "deviceName" (first-version readers then ignore the answer).
QByteArray response(const QString& deviceId, const std::optional<QString>& deviceName, int port);

// Whether a responder answers `datagram`: a discovery request of any version whose "deviceId"
// is not `ownDeviceId`. Anything else, malformed or not, is ignored.
bool isRequestToAnswer(const QByteArray& datagram, const QString& ownDeviceId);

struct Answer {
    QString deviceId;
    QString deviceName;
    int port = 0;
};
// An accepted discovery response: non-empty "deviceId" other than `ownDeviceId`, non-empty
// "deviceName" or none (then named by `fallbackDeviceName`), integer "port" from 1 to 65535.
// Nothing for anything else.
std::optional<Answer> readResponse(const QByteArray& datagram, const QString& ownDeviceId);

} // namespace discovery_datagram

} // namespace corvane
