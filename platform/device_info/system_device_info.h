#pragma once

#include "platform/device_info.h"

namespace corvane {

// This computer, as the operating system reports it (on Windows its fully qualified DNS name).
class SystemDeviceInfo final : public DeviceInfo {
public:
    QString computerName() const override;
};

} // namespace corvane
