#pragma once

#include "common/errors.h"

#include <QCoroTask>
#include <QtTest>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace corvane::test {

// Runs the event loop until `task` completes, then gives its result or rethrows its failure.
// Throws TimeoutError when it does not complete in time. (QCoro::waitFor hangs when the task
// throws, so tests use this instead.)
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    struct State {
        bool done = false;
        std::exception_ptr failure;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    };
    auto state = std::make_shared<State>();
    auto wrapper = [](QCoro::Task<T> inner, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(inner);
            else
                s->value.emplace(co_await std::move(inner));
        } catch (...) {
            s->failure = std::current_exception();
        }
        s->done = true;
    };
    auto running = wrapper(std::move(task), state);
    if (!QTest::qWaitFor([&] { return state->done; }, static_cast<int>(timeout.count())))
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
