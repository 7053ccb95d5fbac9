#pragma once

#include "corvane_crypto/src/bytes/secret.h"
#include "corvane_crypto/src/channel/channel_crypto.h"
#include "corvane_crypto/src/vault/corvane_vault.h"

#include <QString>

namespace corvane {

// The open identity: the root key and the owner id (the owner's Ed25519 public key in
// lower-case hexadecimal). Every vault key is derived from the root key on demand.
class CorvaneIdentity {
public:
    CorvaneIdentity(Key rootKey, QString ownerId);

    // A copy: the identity keeps its own.
    Key rootKey() const { return m_rootKey; }
    const QString& ownerId() const { return m_ownerId; }
    // The owner's signing key, derived afresh: it proves this identity on the private channel.
    OwnerKey ownerKey() const;

    // The vault `vaultId` with its key derived afresh; ArgumentError `vaultId` when empty.
    CorvaneVault openVault(const QString& vaultId) const;

private:
    Key m_rootKey;
    QString m_ownerId;
};

} // namespace corvane
