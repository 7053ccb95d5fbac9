#pragma once

#include "cli/cli_context.h"
#include "corvane_crypto/src/device/corvane_device.h"
#include "corvane_crypto/src/identity/corvane_identity.h"

#include <QCoroTask>

namespace corvane::cli {

// What the LAN commands need: the owner id of the stored identity, this device, and the
// identity itself (sync opens what it receives).
struct LanIdentity {
    QString ownerId;
    CorvaneDevice device;
    CorvaneIdentity identity;
};

QCoro::Task<LanIdentity> loadLanIdentity(CliContext& context);

} // namespace corvane::cli
