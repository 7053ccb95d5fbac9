#include "common/pending_work.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace corvane {

PendingWork::Job::Job(std::shared_ptr<State> state)
    : m_state(std::move(state)) {
    ++m_state->running;
}

PendingWork::Job::~Job() {
    const auto state = std::move(m_state);
    if (!state || --state->running > 0)
        return;
    // Waiters resume from the event loop, not inside the ending job.
    for (const auto waiter : std::exchange(state->waiters, {})) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}

} // namespace corvane
