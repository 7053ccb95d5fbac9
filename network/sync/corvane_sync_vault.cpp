/*
 * Converts vault registry entries between the local type, the sync type and JSON, and reads a
 * peer's vault list down to one owner's entries.
 */
#include "network/sync/corvane_sync_vault.h"

#include "network/protocol/json_fields.h"

namespace corvane {

CorvaneSyncVault CorvaneSyncVault::fromVaultInfo(const CorvaneVaultInfo& info) {
    // Filled by position: the members share one type, so a swapped order would still compile.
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

QList<CorvaneSyncVault> CorvaneSyncVault::readOwned(const nlohmann::ordered_json& vaults,
                                                    const QString& owner,
                                                    std::exception_ptr& failure) {
    QList<CorvaneSyncVault> received;
    try {
        for (const auto& element : vaults) {
            if (!element.is_object())
                continue;
            // Each object is read in full before its owner is compared, so a malformed entry of
            // another owner stops the reading too.
            CorvaneSyncVault vault = fromJson(element);
            if (vault.ownerId == owner)
                received.append(std::move(vault));
        }
    } catch (...) {
        // Left as it was when nothing fails, so the caller passes it in null.
        failure = std::current_exception();
    }
    return received;
}

} // namespace corvane
