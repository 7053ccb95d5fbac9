#include "cli/cli_context.h"
#include "cli/command.h"
#include "common/errors.h"
#include "corvane_crypto/src/bytes/secret.h"
#include "corvane_crypto/src/identity/corvane_crypto.h"

namespace corvane::cli {

namespace {

QCoro::Task<CorvaneCrypto> openCrypto(CliContext& context) {
    CorvaneCrypto crypto(co_await context.secretStore());
    co_await crypto.initialize();
    co_return crypto;
}

// Replacing a stored identity would lock its vaults away for good, so that takes an explicit
// `identity remove` first.
QCoro::Task<void> requireNoIdentity(CorvaneCrypto& crypto) {
    const bool exists = co_await crypto.hasIdentity();
    if (exists)
        throw StateError("A Corvane identity already exists on this device; remove it first");
}

QCoro::Task<int> createIdentity(CliContext& context, const QCommandLineParser&) {
    auto crypto = co_await openCrypto(context);
    co_await requireNoIdentity(crypto);
    QString phrase = CorvaneCrypto::generateRecoveryPhrase();
    const auto identity = co_await CorvaneCrypto::restore(phrase);
    co_await crypto.saveIdentity(identity);
    context.out() << phrase << Qt::endl;
    wipe(phrase);
    co_return 0;
}

QCoro::Task<int> restoreIdentity(CliContext& context, const QCommandLineParser&) {
    auto crypto = co_await openCrypto(context);
    QString phrase = context.readStandardInput();
    const auto identity = co_await CorvaneCrypto::restore(phrase);
    wipe(phrase);
    co_await requireNoIdentity(crypto);
    co_await crypto.saveIdentity(identity);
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
