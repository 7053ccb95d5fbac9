#pragma once

#include "common/errors.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace corvane::test {

// Runs the event loop until `task` completes, then gives its result or rethrows its failure.
// Throws TimeoutError when it does not complete in time. (QCoro::waitFor hangs when the task
// throws, so tests use this instead.) The loop quits the moment the task completes, so timings
// taken around it (benchmarks) include no polling delay.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    struct State {
        bool done = false;
        std::exception_ptr failure;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    };
    auto state = std::make_shared<State>();
    QEventLoop loop;
    auto wrapper = [](QCoro::Task<T> inner, std::shared_ptr<State> s,
                      QEventLoop* quit) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(inner);
            else
                s->value.emplace(co_await std::move(inner));
        } catch (...) {
            s->failure = std::current_exception();
        }
        s->done = true;
        quit->quit();
    };
    auto running = wrapper(std::move(task), state, &loop);
    // A quit before exec() would be lost, so a task that finished at once skips the loop.
    if (!state->done) {
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!state->done)
        throw TimeoutError("The task did not complete in time");
    if (state->failure)
        std::rethrow_exception(state->failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// The description of the failure `run` throws, or an empty text when it throws nothing.
QString failureOf(const std::function<void()>& run);

} // namespace corvane::test

// Verifies that `statement` throws `Type` whose what() is exactly `message`.
#define CORVANE_VERIFY_THROWS(statement, Type, message)                                            \
    do {                                                                                           \
        bool corvaneThrown = false;                                                                \
        try {                                                                                      \
            statement;                                                                             \
        } catch (const Type& corvaneError) {                                                       \
            corvaneThrown = true;                                                                  \
            QCOMPARE(QString::fromUtf8(corvaneError.what()), QString(message));                    \
        }                                                                                          \
        QVERIFY2(corvaneThrown, "expected " #Type " from " #statement);                            \
    } while (false)
