/*
 * Creates, restores, shows and removes the identity kept in the context's secret store. Create and
 * restore both go through storeIdentity, one with a fresh phrase and one with a phrase from
 * standard input; show and remove work on an initialized CorvaneCrypto instead.
 */
#include "app/use_cases/identity_setup.h"
#include "cli/cli_context.h"
#include "cli/command.h"
#include "corvane_crypto/src/bytes/secret.h"
#include "corvane_crypto/src/identity/corvane_crypto.h"

namespace corvane::cli {

namespace {

// Awaits initialize() before handing the object over, so callers can go straight to load() or
// removeIdentity().
QCoro::Task<CorvaneCrypto> openCrypto(CliContext& context) {
    CorvaneCrypto crypto(co_await context.secretStore());
    co_await crypto.initialize();
    co_return crypto;
}

QCoro::Task<int> createIdentity(CliContext& context, const QCommandLineParser&) {
    const auto store = co_await context.secretStore();
    QString phrase = CorvaneCrypto::generateRecoveryPhrase();
    // Keeps a failure for later, so that the lines after the try block run whether or not storing
    // worked.
    std::exception_ptr failure;
    try {
        auto storing = storeIdentity(store, phrase);
        co_await std::move(storing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The phrase is shown only once its identity is stored; after a failure nobody is left noting
    // down words for an identity that was not kept.
    if (!failure)
        context.out() << phrase << Qt::endl;
    // Comes after the print, which still needs the text, and before the rethrow, which would skip
    // it.
    wipe(phrase);
    if (failure)
        std::rethrow_exception(failure);
    co_return 0;
}

QCoro::Task<int> restoreIdentity(CliContext& context, const QCommandLineParser&) {
    const auto store = co_await context.secretStore();
    auto storing = storeIdentity(store, context.readStandardInput());
    // The owner id comes from the identity that storeIdentity returns, so nothing is printed when
    // storing throws.
    const auto identity = co_await std::move(storing);
    context.out() << identity.ownerId() << Qt::endl;
    co_return 0;
}

QCoro::Task<int> showIdentity(CliContext& context, const QCommandLineParser&) {
    auto crypto = co_await openCrypto(context);
    const auto identity = co_await crypto.load();
    context.out() << identity.ownerId() << Qt::endl;
    co_return 0;
}

QCoro::Task<int> removeIdentity(CliContext& context, const QCommandLineParser&) {
    auto crypto = co_await openCrypto(context);
    co_await crypto.removeIdentity();
    co_return 0;
}

} // namespace

QList<Command> identityCommands() {
    return {
        {{QStringLiteral("identity"), QStringLiteral("create")},
         {},
         QStringLiteral(
             "Create and store a new identity; prints its 12-word recovery phrase once."),
         {},
         createIdentity},
        {{QStringLiteral("identity"), QStringLiteral("restore")},
         {},
         QStringLiteral(
             "Store the identity of the recovery phrase read from standard input; prints "
             "its owner id."),
         {},
         restoreIdentity},
        {{QStringLiteral("identity"), QStringLiteral("show")},
         {},
         QStringLiteral("Print the owner id of the stored identity."),
         {},
         showIdentity},
        {{QStringLiteral("identity"), QStringLiteral("remove")},
         {},
         QStringLiteral("Remove the stored identity."),
         {},
         removeIdentity},
    };
}

} // namespace corvane::cli
