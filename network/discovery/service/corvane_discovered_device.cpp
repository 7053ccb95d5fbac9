/*
 * Keeps a list of discovered devices in which id, host and port together identify an entry, so one
 * device found at two addresses has two entries.
 */
#include "network/discovery/service/corvane_discovered_device.h"

#include <algorithm>

namespace corvane {

QString CorvaneDiscoveredDevice::mergeKey() const {
    return deviceId.value_or(QString()) + u'|' + host + u'|' + QString::number(port);
}

QString fallbackDeviceName(const QString& deviceId) {
    return QStringLiteral("Corvane-") + deviceId.left(8);
}

void DiscoveredDeviceTable::insert(const CorvaneDiscoveredDevice& device) {
    const QString key = device.mergeKey();
    const auto existing =
        std::find_if(m_devices.begin(), m_devices.end(),
                     [&](const CorvaneDiscoveredDevice& known) { return known.mergeKey() == key; });
    // Replaced in place, so a device found again keeps its position.
    if (existing != m_devices.end())
        *existing = device;
    else
        m_devices.append(device);
}

} // namespace corvane
