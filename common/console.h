#pragma once

#include <QString>

namespace corvane {

// The system's only log: one plain line on standard output, no level, no time stamp.
void consoleLine(const QString& line);
// For tools whose standard output carries results: console lines go to standard error instead.
void sendConsoleToStandardError();

} // namespace corvane
