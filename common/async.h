#pragma once

#include <QCoroTask>
#include <QString>

namespace corvane {

// Starts a task that nobody awaits. A failure escaping it would otherwise vanish, so it is
// written to the console as "<context>: <description>".
void startDetached(QCoro::Task<> task, QString context);

} // namespace corvane
