#pragma once

#include <QCoroTask>

namespace corvane::cli {

// From here on, a stop request (SIGINT or SIGTERM; Ctrl+C, Ctrl+Break or a closing console on
// Windows) is kept for waitForStopSignal instead of ending the process.
void watchStopSignals();

// Completes when a stop has been requested since watchStopSignals, at once if one already was.
QCoro::Task<void> waitForStopSignal();

} // namespace corvane::cli
