/*
 * Implements the commands that create and list vaults, and the table that ties each one's words,
 * arguments and help text to its function. Creating needs the identity, whose owner id goes into
 * the new vault; listing needs only the secret store. Neither function catches a failure, so it
 * reaches whoever awaits the command.
 */
#include "cli/cli_context.h"
#include "cli/command.h"
#include "corvane_crypto/src/identity/corvane_crypto.h"
#include "corvane_crypto/src/vault_store/corvane_vault_store.h"

#include <QCommandLineParser>

namespace corvane::cli {

namespace {

QCoro::Task<int> createVault(CliContext& context, const QCommandLineParser& parser) {
    const auto secrets = co_await context.secretStore();
    CorvaneCrypto crypto(secrets);
    co_await crypto.initialize();
    const auto identity = co_await crypto.load();
    CorvaneVaultStore vaults(secrets);
    // Needs at least one positional argument, as constFirst() must not be called on an empty list.
    const auto vault =
        co_await vaults.create(parser.positionalArguments().constFirst(), identity.ownerId());
    // Qt::endl also flushes, so the id is written out before the command returns.
    context.out() << vault.vaultId << Qt::endl;
    co_return 0;
}

QCoro::Task<int> listVaults(CliContext& context, const QCommandLineParser&) {
    CorvaneVaultStore vaults(co_await context.secretStore());
    const auto list = co_await vaults.loadAll();
    for (const auto& vault : list)
        context.out() << vault.vaultId << '\t' << vault.name << '\n';
    co_return 0;
}

} // namespace

QList<Command> vaultCommands() {
    return {
        {{QStringLiteral("vault"), QStringLiteral("create")},
         {QStringLiteral("NAME")},
         QStringLiteral("Create a vault; prints its id."),
         {},
         createVault},
        {{QStringLiteral("vault"), QStringLiteral("list")},
         {},
         QStringLiteral("List the vaults: id, a tab, name."),
         {},
         listVaults},
    };
}

} // namespace corvane::cli
