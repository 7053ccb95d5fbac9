#pragma once

#include "corvane_crypto/src/identity/corvane_identity.h"
#include "platform/secret_store.h"

#include <QCoroTask>

#include <memory>

namespace corvane {

// The entry to the owner's identity: turns a recovery phrase into an identity and keeps that
// identity ("corvane.root_key", "corvane.owner_id") in the secret store. The phrase, its seed
// and the owner seed are never stored.
class CorvaneCrypto {
public:
    explicit CorvaneCrypto(std::shared_ptr<SecretStore> secretStore);

    // Must run before the storage operations below, which otherwise fail with a StateError.
    QCoro::Task<void> initialize();
    QCoro::Task<bool> hasIdentity();
    // StateError "Corvane identity not found" when either entry is missing.
    QCoro::Task<CorvaneIdentity> load();
    QCoro::Task<void> saveIdentity(CorvaneIdentity identity);
    QCoro::Task<void> removeIdentity();

    // The identity of `phrase`; FormatError "Invalid Corvane recovery phrase" when the phrase
    // is not 12 valid words. Stores nothing. The key stretching runs on a worker thread.
    static QCoro::Task<CorvaneIdentity> restore(QString phrase);
    static bool isValidRecoveryPhrase(QStringView phrase);
    static QString _normalizePhrase(QStringView phrase);
    // A fresh 12-word phrase from 128 bits of secure random entropy.
    static QString generateRecoveryPhrase();

private:
    std::shared_ptr<SecretStore> requireStore() const;

    std::shared_ptr<SecretStore> m_secretStore;
    bool m_initialized = false;
};

} // namespace corvane
