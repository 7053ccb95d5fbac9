#include "common/async_mutex.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace corvane {

bool AsyncMutex::Awaiter::await_ready() noexcept {
    if (m_state->locked)
        return false;
    m_state->locked = true;
    return true;
}

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        release();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void AsyncMutex::Guard::release() {
    const auto state = std::move(m_state);
    if (!state)
        return;
    if (state->waiters.empty()) {
        state->locked = false;
        return;
    }
    // The lock passes straight to the next waiter; it resumes from the event loop rather than
    // inside the releasing coroutine, so holders never nest on the stack.
    const auto next = state->waiters.front();
    state->waiters.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}

} // namespace corvane
