/*
 * Turns SIGINT and SIGTERM into received() on the event loop. The handler writes one byte to a
 * process-wide pipe, and a QSocketNotifier on the read end wakes the loop, takes the byte out and
 * emits. The object installs the handler and puts the previous actions back when destroyed.
 */
#include "cli/termination_signal.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace corvane::cli {

namespace {

// The self-pipe: the handler may only write a byte; the event loop reads it.
int pipeEnds[2] = {-1, -1};

extern "C" void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(pipeEnds[1], &byte, 1);
}

class PosixTerminationSignal final : public TerminationSignal {
public:
    PosixTerminationSignal() {
        // The pipe is made once and stays open after the object is gone; a later object uses it
        // again.
        if (pipeEnds[0] < 0 && ::pipe(pipeEnds) == 0) {
            ::fcntl(pipeEnds[0], F_SETFD, FD_CLOEXEC);
            ::fcntl(pipeEnds[1], F_SETFD, FD_CLOEXEC);
            ::fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
        }
        m_notifier = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
            char byte = 0;
            // The notifier keeps firing while the pipe holds data, so the byte must be taken out.
            [[maybe_unused]] const auto read = ::read(pipeEnds[0], &byte, 1);
            emit received();
        });
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART resumes many interrupted system calls instead of failing them with EINTR.
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, &m_previousInt);
        ::sigaction(SIGTERM, &action, &m_previousTerm);
    }
    ~PosixTerminationSignal() override {
        ::sigaction(SIGINT, &m_previousInt, nullptr);
        ::sigaction(SIGTERM, &m_previousTerm, nullptr);
    }

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_previousInt {};
    struct sigaction m_previousTerm {};
};

} // namespace

std::unique_ptr<TerminationSignal> createTerminationSignal() {
    return std::make_unique<PosixTerminationSignal>();
}

} // namespace corvane::cli
