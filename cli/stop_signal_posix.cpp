#include "cli/stop_signal.h"
#include "common/errors.h"

#include <QCoroSignal>
#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace corvane::cli {

namespace {

int wakeFds[2] = {-1, -1};

// The pipe's notifier passes a private tag with its signal, which an awaiter's generic slot
// would bind by reference to null; this plain signal is awaited instead.
class StopRelay : public QObject {
    Q_OBJECT
signals:
    void stopRequested();
};

// Only async-signal-safe work here: one byte into the pipe that the event loop watches.
extern "C" void onStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakeFds[1], &byte, 1);
}

} // namespace

void watchStopSignals() {
    if (wakeFds[0] < 0) {
        if (::pipe(wakeFds) != 0)
            throw StateError("Unable to watch for stop signals");
        ::fcntl(wakeFds[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(wakeFds[1], F_SETFD, FD_CLOEXEC);
        ::fcntl(wakeFds[1], F_SETFL, O_NONBLOCK);
    }
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

QCoro::Task<void> waitForStopSignal() {
    // A byte written before this wait is still in the pipe, so the notifier fires at once.
    StopRelay relay;
    QSocketNotifier notifier(wakeFds[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &relay, [&relay] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(wakeFds[0], &byte, 1);
        emit relay.stopRequested();
    });
    co_await qCoro(&relay, &StopRelay::stopRequested);
}

} // namespace corvane::cli

#include "stop_signal_posix.moc"
