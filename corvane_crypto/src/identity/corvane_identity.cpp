/*
 * Derives the owner's signing key and the vault keys from the root key at each call and keeps none
 * of them in the identity.
 */
#include "corvane_crypto/src/identity/corvane_identity.h"

#include "common/errors.h"
#include "corvane_crypto/src/crypto/corvane_crypto_core.h"

namespace corvane {

CorvaneIdentity::CorvaneIdentity(Key rootKey, QString ownerId)
    : m_rootKey(std::move(rootKey))
    , m_ownerId(std::move(ownerId)) {}

OwnerKey CorvaneIdentity::ownerKey() const {
    return OwnerKey::fromSeed(CorvaneCryptoCore::deriveOwnerSeed(m_rootKey));
}

CorvaneVault CorvaneIdentity::openVault(const QString& vaultId) const {
    // Refused here, so that no key is derived for a vault without an id.
    if (vaultId.isEmpty())
        throw ArgumentError("vaultId", "must not be empty");
    return CorvaneVault(vaultId, CorvaneCryptoCore::deriveVaultKey(m_rootKey, vaultId));
}

} // namespace corvane
