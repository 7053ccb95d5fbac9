/*
 * Runs the command line as one coroutine inside Qt's event loop and ends the loop with its result
 * as the exit code.
 */
#include "cli/cli.h"
#include "common/async.h"
#include "common/console.h"
#include "platform/process/memory_settings.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

QCoro::Task<> runAndQuit(QStringList arguments) {
    const int code = co_await corvane::cli::run(std::move(arguments));
    QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char* argv[]) {
    corvane::applyMemorySettings();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane"));
    corvane::sendConsoleToStandardError();
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    // Fires only once exec() is running: an exit() called earlier has no effect, and the process
    // would then wait forever.
    QTimer::singleShot(0, &app, [arguments] {
        corvane::startDetached(runAndQuit(arguments), QStringLiteral("corvane-cli"));
    });
    return QCoreApplication::exec();
}
