#pragma once

#include "common/instant.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace corvane {

// One sighting of a peer by a discovery method.
struct CorvaneDiscoveredDevice {
    std::optional<QString> deviceId;
    std::optional<QString> deviceName;
    QString host;
    int port = 0;
    Instant discoveredAt;

    friend bool operator==(const CorvaneDiscoveredDevice&,
                           const CorvaneDiscoveredDevice&) = default;

    // deviceId (empty when none) + "|" + host + "|" + port: one entry per device and address.
    QString mergeKey() const;
};

// "Corvane-" + the first 8 characters of the id: what a device that gives no name is called (its
// DNS-SD instance name). It says nothing the id does not, so it never replaces a real name.
QString fallbackDeviceName(const QString& deviceId);

// Devices kept by merge key: a repeated key replaces the earlier device in its first place.
class DiscoveredDeviceTable {
public:
    void insert(const CorvaneDiscoveredDevice& device);
    const QList<CorvaneDiscoveredDevice>& devices() const { return m_devices; }

private:
    QList<CorvaneDiscoveredDevice> m_devices;
};

} // namespace corvane

Q_DECLARE_METATYPE(corvane::CorvaneDiscoveredDevice)
