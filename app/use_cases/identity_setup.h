#pragma once

#include "corvane_crypto/src/identity/corvane_identity.h"
#include "platform/secret_store.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace corvane {

// Derives the identity of a recovery phrase and stores it: how the app and the command line both
// create and restore one. An identity already stored is never replaced, since the vaults it
// opens would become unreadable for good: StateError "A Corvane identity already exists on this
// device; remove it first". The phrase is wiped once it is no longer needed.
QCoro::Task<CorvaneIdentity> storeIdentity(std::shared_ptr<SecretStore> store, QString phrase);

} // namespace corvane
