#include "network/sync/corvane_sync_vault.h"

#include "network/protocol/json_fields.h"

namespace corvane {

CorvaneSyncVault CorvaneSyncVault::fromVaultInfo(const CorvaneVaultInfo& info) {
    return {info.vaultId, info.ownerId, info.name};
}

CorvaneVaultInfo CorvaneSyncVault::toVaultInfo() const {
    return {vaultId, ownerId, name};
}

nlohmann::ordered_json CorvaneSyncVault::toJson() const {
    return {{"vaultId", vaultId.toStdString()},
            {"ownerId", ownerId.toStdString()},
            {"name", name.toStdString()}};
}

CorvaneSyncVault CorvaneSyncVault::fromJson(const nlohmann::ordered_json& json) {
    CorvaneSyncVault vault;
    vault.vaultId = json::nonEmptyString(json, "vaultId", "Invalid vaultId");
    vault.ownerId = json::nonEmptyString(json, "ownerId", "Invalid ownerId");
    vault.name = json::nonEmptyString(json, "name", "Invalid vault name");
    return vault;
}

} // namespace corvane
