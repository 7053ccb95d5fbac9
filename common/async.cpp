/*
 * Runs tasks that nobody awaits and reports what escapes them. startDetached wraps the task in a
 * second coroutine, which awaits it and writes one console line on failure.
 */
#include "common/async.h"

#include "common/console.h"

#include <exception>

namespace corvane {

namespace {

// Both parameters are taken by value: they live in the coroutine's frame, after the caller has
// returned.
QCoro::Task<> guarded(QCoro::Task<> task, QString context) {
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        consoleLine(context + QStringLiteral(": ") + describeFailure(failure));
}

} // namespace

QString describeFailure(const std::exception_ptr& failure) {
    try {
        // Rethrowing is the way to reach the exception's type; `failure` must not be null.
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

void startDetached(QCoro::Task<> task, QString context) {
    // The returned task may be dropped: its frame is freed when the coroutine finishes.
    [[maybe_unused]] auto running = guarded(std::move(task), std::move(context));
}

} // namespace corvane
