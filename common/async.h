#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>

namespace corvane {

// Starts a task that nobody awaits. A failure escaping it would otherwise vanish, so it is
// written to the console as "<context>: <description>".
void startDetached(QCoro::Task<> task, QString context);

// A caught failure's description: what() of a standard exception, else "unknown failure".
QString describeFailure(const std::exception_ptr& failure);

} // namespace corvane
