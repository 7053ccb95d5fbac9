#pragma once

#include <QCoroTask>

namespace corvane::cli {

// Completes when the process is asked to stop: SIGINT or SIGTERM, or Ctrl+C / Ctrl+Break / a
// closing console on Windows.
QCoro::Task<void> waitForStopSignal();

} // namespace corvane::cli
