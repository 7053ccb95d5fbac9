#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QtConcurrentRun>
#include <QThreadPool>

#include <exception>
#include <type_traits>
#include <variant>

namespace corvane {

namespace detail {

template <typename Result>
using Outcome = std::variant<std::conditional_t<std::is_void_v<Result>, std::monostate, Result>,
                             std::exception_ptr>;

template <typename Result> QCoro::Task<Result> awaitOutcome(QFuture<Outcome<Result>> future) {
    Outcome<Result> outcome = co_await future;
    if (outcome.index() == 1)
        std::rethrow_exception(std::get<1>(outcome));
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(std::get<0>(outcome));
}

} // namespace detail

// Runs `work` on `pool` and resumes the awaiting coroutine on its own thread with the result.
// An exception thrown by `work` is rethrown to the awaiter unchanged (QtConcurrent alone would
// wrap it in QUnhandledException).
//
// GCC 12 destroys a capturing lambda twice when it is a temporary in an expression that also
// co_awaits, so callers name the lambda first:
//     auto work = [copy] { ... };
//     co_await runInBackground(std::move(work));
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> runInPool(QThreadPool* pool, Work work) {
    using Result = std::invoke_result_t<Work>;
    using Outcome = detail::Outcome<Result>;
    QFuture<Outcome> future = QtConcurrent::run(pool, [work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                return Outcome{std::in_place_index<0>};
            } else {
                return Outcome{std::in_place_index<0>, work()};
            }
        } catch (...) {
            return Outcome{std::in_place_index<1>, std::current_exception()};
        }
    });
    return detail::awaitOutcome<Result>(std::move(future));
}

// The pool for this program's own long work (sealing, opening, files, key derivation), one
// thread per core. Not Qt's global pool: Qt 6.4's software renderer splits large fills over
// that one and waits for them, so work queued there stalls the window.
QThreadPool* backgroundPool();

// `runInPool` on `backgroundPool()`.
template <typename Work> QCoro::Task<std::invoke_result_t<Work>> runInBackground(Work work) {
    return runInPool(backgroundPool(), std::move(work));
}

} // namespace corvane
