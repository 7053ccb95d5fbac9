/*
 * Parses the command line in two passes and runs the command it names. The first pass reads the
 * options in front of the command and stops at the first word; findCommand then matches the
 * leading words with the table, and the second pass reads what follows with that command's own
 * options. Parsing problems print a help text and give exit code 2. Exceptions from a command end
 * here as well, as a message and code 1, or code 2 for a UsageError.
 */
#include "cli/cli.h"

#include "cli/cli_context.h"
#include "cli/command.h"
#include "common/errors.h"
#include "common/version.h"
#include "network/protocol/corvane_handshake.h"

#include <QCommandLineParser>

namespace corvane::cli {

namespace {

// Registered in both passes, so help can be asked for before or after the command words.
const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Show this help."));
const QCommandLineOption versionOption(QStringLiteral("version"),
                                       QStringLiteral("Show the version."));
// Registered in the first pass only, so it has to stand before the command words.
const QCommandLineOption
    homeOption(QStringLiteral("home"),
               QStringLiteral("Use DIR as the documents folder and keep secrets in "
                              "DIR/secrets.json instead of the system's store."),
               QStringLiteral("DIR"));

QList<Command> allCommands() {
    return identityCommands() + vaultCommands() + deviceCommands() + cardCommands() +
           discoveryCommands() + serveCommands() + syncCommands() + resetCommands() +
           settingsCommands() + backupCommands() + exportCommands();
}

QString synopsis(const Command& command) {
    // For `card edit` this gives "corvane-cli [--home DIR] card edit [--keep ATTACHMENT_ID]...
    // [--attach FILE]... VAULT_ID CARD_ID".
    QString text = QStringLiteral("corvane-cli [--home DIR] ") + command.words.join(u' ');
    for (const auto& option : command.options)
        text += QStringLiteral(" [--%1%2]...")
                    .arg(option.names().constLast(),
                         option.valueName().isEmpty() ? QString() : u' ' + option.valueName());
    for (const auto& argument : command.arguments)
        text += u' ' + argument;
    return text;
}

// The commands whose words start with `prefix`, as a help text.
QString overview(const QList<Command>& commands, const QStringList& prefix) {
    QString text = QStringLiteral("Usage: corvane-cli [--home DIR] COMMAND [ARGS]\n\nCommands:\n");
    QList<std::pair<QString, QString>> lines;
    qsizetype width = 0;
    for (const auto& command : commands) {
        // An empty prefix lets every command through, since mid(0, 0) is an empty list too.
        if (command.words.mid(0, prefix.size()) != prefix)
            continue;
        QString usage = command.words.join(u' ');
        for (const auto& argument : command.arguments)
            usage += u' ' + argument;
        // Measured before the next line moves `usage` away.
        width = std::max(width, usage.size());
        lines.append({std::move(usage), command.summary});
    }
    // The summaries start in one column, two spaces after the longest usage.
    for (const auto& [usage, summary] : lines)
        text += QStringLiteral("  %1  %2\n").arg(usage.leftJustified(width), summary);
    text +=
        QStringLiteral("\nOptions:\n  --home DIR  %1\n  --version   %2\n  -h, --help  %3\n")
            .arg(homeOption.description(), versionOption.description(), helpOption.description());
    return text;
}

// The command named by the leading words of `words`.
const Command* findCommand(const QList<Command>& commands, const QStringList& words) {
    // The first match wins, so if one command's words begin another's, the longer one must come
    // first in the table. The result points into `commands`, which has to outlive it.
    for (const auto& command : commands)
        if (words.mid(0, command.words.size()) == command.words)
            return &command;
    return nullptr;
}

// Returns the exit code so that callers can print and leave in one statement. Message and help go
// to the error stream, which keeps standard output free for results.
int usageError(CliContext& context, const QString& message, const QString& help) {
    context.err() << "corvane-cli: " << message << "\n\n" << help << Qt::flush;
    return exitUsage;
}

QString describe(const std::exception& error) {
    QString text = QString::fromUtf8(error.what());
    // The argument's name goes in front of the message, so a bad `--revision` is reported with
    // "revision: " first.
    if (const auto* argument = dynamic_cast<const ArgumentError*>(&error))
        text = QString::fromStdString(argument->name()) + QStringLiteral(": ") + text;
    return text;
}

} // namespace

QCommandLineOption firstVersionOption() {
    return QCommandLineOption(QStringLiteral("first-version"),
                              QStringLiteral("Speak the first protocol version only: list no "
                                             "extensions in the handshake (tests only)."));
}

QStringList capabilitiesFor(const QCommandLineParser& parser) {
    // The parser looks options up by name, so a newly built option finds the one the command
    // registered. The command must have listed it.
    return parser.isSet(firstVersionOption()) ? QStringList()
                                              : CorvaneHandshake::supportedCapabilities();
}

QCoro::Task<int> run(QStringList arguments) {
    // Kept for the whole coroutine, because `command` points into this list while the command
    // runs.
    const QList<Command> commands = allCommands();

    QCommandLineParser global;
    global.addOptions({helpOption, versionOption, homeOption});
    // Otherwise this pass would also read options behind the command, such as `--attach`, and
    // reject them as unknown.
    global.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // Serves just to report a failed first pass, when the value of `--home` cannot be relied on
    // yet.
    CliContext early(QString{});
    // The parser skips the first entry as the program name, so one is put in front; the second
    // pass does the same.
    if (!global.parse(QStringList{QStringLiteral("corvane-cli")} + arguments))
        co_return usageError(early, global.errorText(), overview(commands, {}));

    // The value is empty without `--home`, which selects the system's folder and store.
    CliContext context(global.value(homeOption));
    if (global.isSet(versionOption)) {
        context.out() << "corvane-cli " << versionText << Qt::endl;
        co_return 0;
    }
    const QStringList rest = global.positionalArguments();
    const Command* command = findCommand(commands, rest);
    if (!command) {
        // A group alone ("vault") or nothing: show the commands there are.
        const QStringList group = rest.mid(0, 1);
        const bool knownGroup =
            std::any_of(commands.begin(), commands.end(), [&](const Command& c) {
                return !group.isEmpty() && c.words.constFirst() == group.constFirst();
            });
        // `card nonsense` gets the help of the card group, an unknown first word gets the full
        // list.
        const QString help = overview(commands, knownGroup ? group : QStringList{});
        // The first pass stops at the first word, so in `card --help` the option is still among
        // the remaining words and has to be searched for.
        const bool helpAsked = global.isSet(helpOption) ||
                               rest.contains(QStringLiteral("--help")) ||
                               rest.contains(QStringLiteral("-h"));
        // Asking for help does not excuse an unknown word: `nonsense --help` is still a usage
        // error.
        if (helpAsked && (rest.isEmpty() || knownGroup)) {
            context.out() << help << Qt::flush;
            co_return 0;
        }
        if (rest.isEmpty())
            co_return usageError(context, QStringLiteral("missing command"), help);
        const QString problem = knownGroup
                                    ? QStringLiteral("'%1' needs a command").arg(group.constFirst())
                                    : QStringLiteral("unknown command '%1'").arg(rest.join(u' '));
        co_return usageError(context, problem, help);
    }

    QCommandLineParser parser;
    parser.addOption(helpOption);
    parser.addOptions(command->options);
    for (const auto& argument : command->arguments)
        parser.addPositionalArgument(argument, argument);
    const QString help =
        QStringLiteral("Usage: %1\n\n%2\n").arg(synopsis(*command), command->summary);
    if (!parser.parse(QStringList{QStringLiteral("corvane-cli")} + rest.mid(command->words.size())))
        co_return usageError(context, parser.errorText(), help);
    // Tested before the argument count, so `card show --help` works without its two arguments.
    if (parser.isSet(helpOption) || global.isSet(helpOption)) {
        context.out() << help << Qt::flush;
        co_return 0;
    }
    // The exact count is what lets the handlers index their arguments without checks.
    if (parser.positionalArguments().size() != command->arguments.size())
        co_return usageError(context,
                             QStringLiteral("'%1' takes %2 argument(s)")
                                 .arg(command->words.join(u' '))
                                 .arg(command->arguments.size()),
                             help);

    try {
        const int code = co_await command->run(context, parser);
        context.out().flush();
        co_return code;
    } catch (const UsageError& error) {
        // Flushed first so that results already written come before the error on a shared
        // terminal. UsageError must be caught ahead of std::exception, its base, or it would exit
        // with 1.
        context.out().flush();
        co_return usageError(context, QString::fromUtf8(error.what()), help);
    } catch (const std::exception& error) {
        context.out().flush();
        context.err() << "corvane-cli: " << describe(error) << Qt::endl;
        co_return exitFailure;
    }
}

} // namespace corvane::cli
