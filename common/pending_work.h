#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// QCoro's wrapper of <coroutine>, which moc can read when a QObject header includes this one.
#include <qcoro/coroutine.h>

namespace corvane {

// Jobs running on one event loop, counted so that a step can wait until none runs:
// `const auto job = work.begin();` for as long as a job runs, `co_await work.drained();`
// resumes once none does (at once when none does).
class PendingWork {
    struct State {
        std::size_t running = 0;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    class Job {
    public:
        explicit Job(std::shared_ptr<State> state);
        Job(Job&&) noexcept = default;
        Job& operator=(Job&&) = delete;
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;
        ~Job();

    private:
        std::shared_ptr<State> m_state;
    };

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state)
            : m_state(std::move(state)) {}
        bool await_ready() const noexcept { return m_state->running == 0; }
        void await_suspend(std::coroutine_handle<> handle) { m_state->waiters.push_back(handle); }
        void await_resume() const noexcept {}

    private:
        std::shared_ptr<State> m_state;
    };

    Job begin() { return Job(m_state); }
    Awaiter drained() { return Awaiter(m_state); }
    std::size_t running() const { return m_state->running; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace corvane
