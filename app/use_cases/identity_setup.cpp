/*
 * Turns a recovery phrase into an identity and saves it, provided the device has none yet. The
 * check comes before the derivation and the save comes last, so a failure in either leaves nothing
 * saved.
 */
#include "app/use_cases/identity_setup.h"

#include "common/errors.h"
#include "corvane_crypto/src/bytes/secret.h"
#include "corvane_crypto/src/identity/corvane_crypto.h"

#include <optional>

namespace corvane {

QCoro::Task<CorvaneIdentity> storeIdentity(std::shared_ptr<SecretStore> store, QString phrase) {
    CorvaneCrypto crypto(std::move(store));
    std::optional<CorvaneIdentity> identity;
    std::exception_ptr failure;
    try {
        co_await crypto.initialize();
        // Asked before the phrase is derived, which takes a while.
        const bool exists = co_await crypto.hasIdentity();
        if (exists)
            throw StateError("A Corvane identity already exists on this device; remove it first");
        identity = co_await CorvaneCrypto::restore(phrase);
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception is held back until here so that the phrase is wiped on success and failure
    // alike.
    wipe(phrase);
    if (failure)
        std::rethrow_exception(failure);
    auto saving = crypto.saveIdentity(*identity);
    co_await std::move(saving);
    co_return std::move(*identity);
}

} // namespace corvane
