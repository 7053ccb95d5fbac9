#include "cli/app_session.h"
#include "cli/cli_context.h"
#include "cli/command.h"
#include "cli/node_lock.h"
#include "common/errors.h"

#include <QCommandLineParser>

namespace corvane::cli {

namespace {

const QCommandLineOption yesOption(QStringLiteral("yes"),
                                   QStringLiteral("Confirm that everything is to be erased."));

// Erases the identity and every vault, card, attachment and known device of this device; the
// device id stays. Refused while a node serves this folder, which would sync it all back.
QCoro::Task<int> reset(CliContext& context, const QCommandLineParser& parser) {
    if (!parser.isSet(yesOption))
        throw ArgumentError("yes", "reset erases the identity and every vault, card, attachment "
                                   "and known device of this device; confirm with --yes");
    const auto lock = lockFolder(context.documentsFolder());
    const LanEndpoints lan;
    const auto app = co_await openApp(context, false, lan);
    requireRuntime(*app);
    co_await app->_resetLocalData();
    context.out() << "Local data erased" << Qt::endl;
    co_return 0;
}

} // namespace

QList<Command> resetCommands() {
    return {
        {{QStringLiteral("reset")},
         {},
         QStringLiteral("Erase this device's identity, vaults, cards, attachments and known "
                        "devices (the device id stays). Needs --yes."),
         {yesOption},
         reset},
    };
}

} // namespace corvane::cli
