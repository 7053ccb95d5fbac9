/*
 * Exports one vault to a folder as plain files. The table at the end ties the command's words,
 * arguments and options to a coroutine, which settles the question of a folder in use before it
 * opens the app, then hands the runtime's stores to the exporter and prints its counts. A refused
 * or cancelled export therefore ends before any store is opened.
 */
#include "app/export/vault_export.h"
#include "cli/app_session.h"
#include "cli/cli.h"
#include "cli/cli_context.h"
#include "cli/command.h"
#include "cli/terminal.h"
#include "common/errors.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace corvane::cli {

namespace {

const QCommandLineOption forceOption(QStringLiteral("force"),
                                     QStringLiteral("Export into DIR even when it holds files "
                                                    "(none of them is replaced)."));

// Asks on the terminal; only "y" or "yes" agrees.
bool confirmed(CliContext& context, const QString& question) {
    // The question ends without a newline, so it is flushed by hand; otherwise it could sit in the
    // buffer while readLine waits.
    context.out() << question << Qt::flush;
    QTextStream input(stdin);
    // " YES " becomes "yes" and agrees; a bare Enter or the end of input gives an empty string,
    // which counts as no.
    const QString answer = input.readLine().trimmed().toLower();
    return answer == QStringLiteral("y") || answer == QStringLiteral("yes");
}

// Writes the vault's cards, their history and attachments as plain files into DIR.
QCoro::Task<int> exportVault(CliContext& context, const QCommandLineParser& parser) {
    const QString vaultId = parser.positionalArguments().at(0);
    const QString folder = parser.positionalArguments().at(1);
    if (VaultExport::folderHoldsFiles(folder) && !parser.isSet(forceOption)) {
        // With no terminal there is nobody to ask, so a script has to pass --force instead of
        // having its piped input read as the answer.
        if (!inputIsTerminal())
            throw ArgumentError("force", folder.toStdString() +
                                             " is not empty; pass --force to export into it "
                                             "anyway");
        const bool agreed = confirmed(
            context, QStringLiteral("%1 is not empty. Export into it anyway? [y/N] ").arg(folder));
        if (!agreed) {
            context.err() << "corvane-cli: export cancelled" << Qt::endl;
            // Cancelling ends with the failure code, so a calling script does not take it for a
            // finished export.
            co_return exitFailure;
        }
    }
    const LanEndpoints lan;
    const auto app = co_await openApp(context, false, lan);
    const auto runtime = requireRuntime(*app);
    VaultExport exporter(runtime->identity(), runtime->vaultStore(), runtime->cardStore(),
                         runtime->attachmentStore(), runtime->attachmentStorage());
    // Named first: the default argument is a temporary, which must not live across an await.
    auto writing = exporter.write(vaultId, folder);
    const ExportCounts counts = co_await std::move(writing);
    // The folder is filled in last: a name holding "%1" would otherwise be taken for a placeholder
    // by the next arg().
    context.out() << QStringLiteral("Exported %1 cards, %2 revisions, %3 attachments (%4 bytes) "
                                    "to %5")
                         .arg(counts.cards)
                         .arg(counts.revisions)
                         .arg(counts.attachments)
                         .arg(counts.bytes)
                         .arg(folder)
                  << Qt::endl;
    co_return 0;
}

} // namespace

// The order of the argument names matters: exportVault reads VAULT_ID at position 0 and DIR at
// position 1.
QList<Command> exportCommands() {
    return {
        {{QStringLiteral("export")},
         {QStringLiteral("VAULT_ID"), QStringLiteral("DIR")},
         QStringLiteral("Write the vault's cards as Markdown files, with their history, "
                        "attachments and an index.json, into DIR."),
         {forceOption},
         exportVault},
    };
}

} // namespace corvane::cli
