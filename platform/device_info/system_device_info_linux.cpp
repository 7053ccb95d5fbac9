/*
 * Returns the machine's host name as Qt's QSysInfo reports it.
 */
#include "platform/device_info/system_device_info.h"

#include <QSysInfo>

namespace corvane {

QString SystemDeviceInfo::computerName() const {
    return QSysInfo::machineHostName();
}

} // namespace corvane
