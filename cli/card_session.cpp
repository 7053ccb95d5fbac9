/*
 * Opens one vault and a card service for the card commands. The identity is loaded first, then the
 * vault id is checked against the stored vaults, and only after that are the device and database
 * fetched, so an unknown id fails early.
 */
#include "cli/card_session.h"

#include "cli/cli_context.h"
#include "common/errors.h"
#include "corvane_crypto/src/device/corvane_device_manager.h"
#include "corvane_crypto/src/identity/corvane_crypto.h"
#include "corvane_crypto/src/vault_store/corvane_vault_store.h"
#include "platform/device_info/system_device_info.h"

namespace corvane::cli {

QCoro::Task<CardSession> openCardSession(CliContext& context, QString vaultId) {
    const auto secrets = co_await context.secretStore();
    CorvaneCrypto crypto(secrets);
    co_await crypto.initialize();
    const auto identity = co_await crypto.load();

    CorvaneVaultStore vaults(secrets);
    const auto known = co_await vaults.loadAll();
    const bool found = std::any_of(known.begin(), known.end(), [&](const auto& vault) {
        // Both parts must match: a stored vault with this id but another owner is reported as not
        // found.
        return vault.vaultId == vaultId && vault.ownerId == identity.ownerId();
    });
    if (!found)
        throw StateError("Vault not found: " + vaultId.toStdString());

    CorvaneDeviceManager devices(secrets, std::make_shared<SystemDeviceInfo>());
    const auto device = co_await devices.create();
    const auto database = context.database();
    co_return CardSession{
        identity.openVault(vaultId),
        std::make_unique<CorvaneCardService>(AttachmentStore(database), CardStore(database),
                                             AttachmentStorage(context.documentsFolder()), device)};
}

} // namespace corvane::cli
