#include "common/async.h"

#include "common/console.h"

#include <exception>

namespace corvane {

namespace {

QCoro::Task<> guarded(QCoro::Task<> task, QString context) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        consoleLine(context + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    } catch (...) {
        consoleLine(context + QStringLiteral(": unknown failure"));
    }
}

} // namespace

void startDetached(QCoro::Task<> task, QString context) {
    // The returned task may be dropped: its frame is freed when the coroutine finishes.
    [[maybe_unused]] auto running = guarded(std::move(task), std::move(context));
}

} // namespace corvane
