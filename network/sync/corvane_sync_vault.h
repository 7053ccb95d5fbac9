#pragma once

#include "corvane_crypto/src/vault_model/corvane_vault_info.h"

#include <QList>
#include <QString>

#include <exception>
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

    // The entries of `owner` in a received vault list, in order; elements that are not objects
    // are passed over. Reading stops at the first entry that does not read: what was read before
    // it is returned and its failure put in `failure`, so the caller stores those, then raises.
    static QList<CorvaneSyncVault> readOwned(const nlohmann::ordered_json& vaults,
                                             const QString& owner, std::exception_ptr& failure);
};

} // namespace corvane
