/*
 * Gathers which devices may sync without proof, from one load of the seen device list and the
 * "verified devices only" setting. The ids come first, then the rule for everyone else, and a
 * failure in either read gives up both.
 */
#include "app/settings/first_version_peers.h"

#include "app/settings/device_settings.h"
#include "common/console.h"
#include "network/discovery/seen_devices/seen_device_store.h"

#include <algorithm>

namespace corvane {

QCoro::Task<FirstVersionPeers> firstVersionPeers(DeviceSettings& settings,
                                                 SeenDeviceStore& seenDevices) {
    FirstVersionPeers peers;
    try {
        const QList<SeenDevice> devices = co_await seenDevices.loadAll();
        for (const auto& device : devices) {
            if (device.allowed && !device.verified)
                peers.allowed.insert(device.deviceId);
        }
        const bool anyVerified =
            std::any_of(devices.cbegin(), devices.cend(),
                        [](const SeenDevice& device) { return device.verified; });
        // Awaited on its own: GCC 12 mishandles a co_await inside a condition.
        const bool verifiedOnly = co_await settings.verifiedOnly();
        peers.anyone = !anyVerified && !verifiedOnly;
    } catch (const std::exception& error) {
        consoleLine(QStringLiteral("Corvane could not read the device trust settings: ") +
                    QString::fromUtf8(error.what()));
        // A fresh object rather than `peers`: the settings may fail to read after ids were already
        // gathered, and those must not slip out with the failure.
        co_return FirstVersionPeers{};
    }
    co_return peers;
}

} // namespace corvane
