#pragma once

#include "network/discovery/seen_devices/first_version_peers.h"

#include <QCoroTask>

namespace corvane {

class DeviceSettings;
class SeenDeviceStore;

// The first-version devices the trust rule takes: anyone while "verified devices only" is off
// and no device has proven the identity here, plus the devices allowed by id (none that has
// proven it). Settings or a list that cannot be read count as none, the stricter answer.
QCoro::Task<FirstVersionPeers> firstVersionPeers(DeviceSettings& settings,
                                                 SeenDeviceStore& seenDevices);

} // namespace corvane
