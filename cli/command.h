#pragma once

#include <QCommandLineOption>
#include <QCoroTask>
#include <QList>
#include <QStringList>

#include <functional>
#include <stdexcept>

class QCommandLineParser;

namespace corvane::cli {

class CliContext;

// One command of the tool, e.g. {"vault", "create"} with the argument "NAME".
struct Command {
    QStringList words;
    QStringList arguments; // names of the required positional arguments, in order
    QString summary;
    QList<QCommandLineOption> options = {};
    std::function<QCoro::Task<int>(CliContext&, const QCommandLineParser&)> run;
};

// Thrown by a command whose arguments do not fit it: exit 2 with the message and its help.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "--first-version" of `serve` and `sync peer`: list no capabilities in the handshake, so
// that this device speaks as a first-version one (tests and benchmarks of mixed versions).
QCommandLineOption firstVersionOption();
// The capabilities to list: none with --first-version, else every supported one.
QStringList capabilitiesFor(const QCommandLineParser& parser);

QList<Command> identityCommands();
QList<Command> vaultCommands();
QList<Command> deviceCommands();
QList<Command> cardCommands();
QList<Command> discoveryCommands();
QList<Command> serveCommands();
QList<Command> syncCommands();
QList<Command> resetCommands();
QList<Command> settingsCommands();
QList<Command> exportCommands();
QList<Command> backupCommands();

} // namespace corvane::cli
