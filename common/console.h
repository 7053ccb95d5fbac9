#pragma once

#include <QString>

namespace corvane {

// The system's only log: one plain line on standard output, no level, no time stamp.
void consoleLine(const QString& line);

} // namespace corvane
