#pragma once

#include "corvane_crypto/src/vault_model/corvane_vault_info.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace corvane {

// One vault registry entry as sync sends it.
struct CorvaneSyncVault {
    QString vaultId;
    QString ownerId;
    QString name;

    friend bool operator==(const CorvaneSyncVault&, const CorvaneSyncVault&) = default;

    static CorvaneSyncVault fromVaultInfo(const CorvaneVaultInfo& info);
    CorvaneVaultInfo toVaultInfo() const;
    // {"vaultId","ownerId","name"}, in order.
    nlohmann::ordered_json toJson() const;
    // FormatError "Invalid vaultId", "Invalid ownerId" or "Invalid vault name".
    static CorvaneSyncVault fromJson(const nlohmann::ordered_json& json);
};

} // namespace corvane
