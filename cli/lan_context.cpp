/*
 * Gathers the stored identity and this device from one secret store into a single value; the
 * crypto object must be initialized before it loads.
 */
#include "cli/lan_context.h"

#include "corvane_crypto/src/device/corvane_device_manager.h"
#include "corvane_crypto/src/identity/corvane_crypto.h"
#include "platform/device_info/system_device_info.h"

namespace corvane::cli {

QCoro::Task<LanIdentity> loadLanIdentity(CliContext& context) {
    const auto secrets = co_await context.secretStore();
    CorvaneCrypto crypto(secrets);
    co_await crypto.initialize();
    const auto identity = co_await crypto.load();
    CorvaneDeviceManager devices(secrets, std::make_shared<SystemDeviceInfo>());
    auto device = co_await devices.create();
    // The owner id and a copy of the identity go in beside the moved device.
    co_return LanIdentity{identity.ownerId(), std::move(device), identity};
}

} // namespace corvane::cli
