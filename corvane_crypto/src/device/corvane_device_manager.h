#pragma once

#include "corvane_crypto/src/device/corvane_device.h"
#include "platform/device_info.h"
#include "platform/secret_store.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace corvane {

// Keeps the device id in the secret store ("corvane.device_id", with "corvane.device_name"
// as it was when the id was made). The id outlives identities and resets; the name always
// follows the computer's present name.
class CorvaneDeviceManager {
public:
    CorvaneDeviceManager(std::shared_ptr<SecretStore> secretStore,
                         std::shared_ptr<const DeviceInfo> deviceInfo);

    // The stored device, or a new one that is stored first.
    QCoro::Task<CorvaneDevice> create();
    // The stored device, or nothing when no (or an empty) id is stored.
    QCoro::Task<std::optional<CorvaneDevice>> load();
    // The computer's name, or "Windows PC" when it reports none or the query fails.
    QCoro::Task<QString> _getDefaultDeviceName();

private:
    QString defaultDeviceName() const;

    std::shared_ptr<SecretStore> m_secretStore;
    std::shared_ptr<const DeviceInfo> m_deviceInfo;
};

} // namespace corvane
