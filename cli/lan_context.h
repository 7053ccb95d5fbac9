#pragma once

#include "cli/cli_context.h"
#include "corvane_crypto/src/device/corvane_device.h"

#include <QCoroTask>

namespace corvane::cli {

// What the LAN commands need: the owner id of the stored identity and this device.
struct LanIdentity {
    QString ownerId;
    CorvaneDevice device;
};

QCoro::Task<LanIdentity> loadLanIdentity(CliContext& context);

} // namespace corvane::cli
