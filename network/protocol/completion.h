#pragma once

#include "common/errors.h"

#include <QCoroTask>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

// A one-shot result that one side completes or fails and others await. Copies share the same
// result. Waiters are resumed from the event loop, never inside `complete`/`fail`, so whoever
// settles it (a socket handler, a closing connection) is not re-entered by the waiters.
template <typename T> class Completion {
    struct Waiter {
        std::coroutine_handle<> handle;
        bool timedOut = false;
    };
    struct State {
        std::optional<T> value;
        std::exception_ptr failure;
        std::vector<std::shared_ptr<Waiter>> waiters;
        bool done() const { return value.has_value() || failure != nullptr; }
    };

    class Awaiter {
    public:
        Awaiter(std::shared_ptr<State> state, std::optional<std::chrono::milliseconds> timeout,
                bool take)
            : m_state(std::move(state))
            , m_timeout(timeout)
            , m_take(take) {}

        bool await_ready() const noexcept { return m_state->done(); }
        void await_suspend(std::coroutine_handle<> handle) {
            m_waiter = std::make_shared<Waiter>(Waiter{handle});
            m_state->waiters.push_back(m_waiter);
            if (m_timeout) {
                QTimer::singleShot(*m_timeout, [state = m_state, waiter = m_waiter] {
                    auto& list = state->waiters;
                    const auto found = std::find(list.begin(), list.end(), waiter);
                    if (found == list.end())
                        return; // settled first
                    list.erase(found);
                    waiter->timedOut = true;
                    waiter->handle.resume();
                });
            }
        }
        T await_resume() {
            if (m_waiter && m_waiter->timedOut)
                throw TimeoutError("The peer did not answer in time");
            if (m_state->failure)
                std::rethrow_exception(m_state->failure);
            if (m_take)
                return std::move(*m_state->value);
            return *m_state->value;
        }

    private:
        std::shared_ptr<State> m_state;
        std::optional<std::chrono::milliseconds> m_timeout;
        bool m_take;
        std::shared_ptr<Waiter> m_waiter;
    };

public:
    bool isDone() const { return m_state->done(); }
    // Why it failed; nothing while pending or once completed.
    std::exception_ptr failure() const { return m_state->failure; }

    // The first of `complete` and `fail` wins; later calls change nothing.
    void complete(T value) {
        if (m_state->done())
            return;
        m_state->value.emplace(std::move(value));
        resumeWaiters();
    }
    void fail(std::exception_ptr failure) {
        if (m_state->done())
            return;
        m_state->failure = std::move(failure);
        resumeWaiters();
    }

    // Awaits a copy of the result; TimeoutError after `timeout` when given (the completion
    // itself stays open).
    Awaiter result(std::optional<std::chrono::milliseconds> timeout = std::nullopt) const {
        return Awaiter(m_state, timeout, false);
    }
    // Awaits the result and moves it out: for a result with a single consumer, such as a
    // response with large payloads.
    Awaiter take(std::optional<std::chrono::milliseconds> timeout = std::nullopt) const {
        return Awaiter(m_state, timeout, true);
    }

private:
    void resumeWaiters() {
        auto waiters = std::move(m_state->waiters);
        m_state->waiters.clear();
        for (auto& waiter : waiters)
            QTimer::singleShot(0, [state = m_state, waiter] { waiter->handle.resume(); });
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace corvane
