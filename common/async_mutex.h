#pragma once

#include <deque>
#include <memory>

// QCoro's wrapper of <coroutine>, which moc can read when a QObject header includes this one.
#include <qcoro/coroutine.h>

namespace corvane {

// A lock for coroutines on one event loop: `auto guard = co_await mutex.lock();` suspends
// until every earlier holder has released it, in arrival order. Used where a read-modify-write
// over one stored value must not interleave with another.
class AsyncMutex {
    struct State {
        bool locked = false;
        std::deque<std::coroutine_handle<>> waiters;
    };

public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(std::shared_ptr<State> state)
            : m_state(std::move(state)) {}
        Guard(Guard&&) noexcept = default;
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }

        void release();

    private:
        std::shared_ptr<State> m_state;
    };

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state)
            : m_state(std::move(state)) {}
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> handle) { m_state->waiters.push_back(handle); }
        Guard await_resume() noexcept { return Guard(m_state); }

    private:
        std::shared_ptr<State> m_state;
    };

    Awaiter lock() { return Awaiter(m_state); }
    bool isLocked() const { return m_state->locked; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace corvane
