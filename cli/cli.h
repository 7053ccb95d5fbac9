#pragma once

#include <QCoroTask>
#include <QStringList>

namespace corvane::cli {

inline constexpr int exitFailure = 1;
inline constexpr int exitUsage = 2;

// Runs the command line `arguments` (without the program name) and gives the exit code:
// 0 on success, 1 when the command failed, 2 for a usage error.
QCoro::Task<int> run(QStringList arguments);

} // namespace corvane::cli
