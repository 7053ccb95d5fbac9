#include "cli/sync_session.h"

#include "cli/cli_context.h"
#include "corvane_crypto/src/device/corvane_device_manager.h"
#include "corvane_crypto/src/identity/corvane_crypto.h"
#include "platform/device_info/system_device_info.h"

namespace corvane::cli {

SyncSession::SyncSession(CliContext& context, std::shared_ptr<SecretStore> secrets)
    : vaults(std::move(secrets))
    , cards(context.database())
    , attachments(context.database())
    , storage(context.documentsFolder()) {}

QCoro::Task<std::unique_ptr<SyncSession>> openSyncSession(CliContext& context) {
    const auto secrets = co_await context.secretStore();
    CorvaneCrypto crypto(secrets);
    co_await crypto.initialize();
    const auto identity = co_await crypto.load();
    CorvaneDeviceManager devices(secrets, std::make_shared<SystemDeviceInfo>());
    const CorvaneDevice device = co_await devices.create();
    auto session = std::make_unique<SyncSession>(context, secrets);
    session->ownerId = identity.ownerId();
    session->device = device;
    co_return session;
}

} // namespace corvane::cli
