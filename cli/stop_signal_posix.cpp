#include "cli/stop_signal.h"
#include "common/errors.h"

#include <QCoroSignal>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace corvane::cli {

namespace {

int wakeFds[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe that the event loop watches.
extern "C" void onStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakeFds[1], &byte, 1);
}

} // namespace

QCoro::Task<void> waitForStopSignal() {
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
    QSocketNotifier notifier(wakeFds[0], QSocketNotifier::Read);
    co_await qCoro(&notifier, &QSocketNotifier::activated);
    char byte = 0;
    [[maybe_unused]] const auto read = ::read(wakeFds[0], &byte, 1);
}

} // namespace corvane::cli
