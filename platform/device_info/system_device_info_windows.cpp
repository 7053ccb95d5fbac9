/*
 * Converts the wide string from the Windows name helper to a QString.
 */
#include "platform/device_info/system_device_info.h"
#include "platform/windows/computer_name.h"

namespace corvane {

QString SystemDeviceInfo::computerName() const {
    return QString::fromStdWString(windows::fullyQualifiedComputerName());
}

} // namespace corvane
