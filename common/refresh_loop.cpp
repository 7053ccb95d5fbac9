#include "common/refresh_loop.h"

#include "common/async.h"

#include <QPointer>

namespace corvane {

RefreshLoop::RefreshLoop(Job job, QObject* parent)
    : QObject(parent)
    , m_job(std::move(job)) {}

void RefreshLoop::request() {
    m_requested = true;
    if (!m_running)
        startDetached(run(this), QStringLiteral("Refresh failed"));
}

QCoro::Task<> RefreshLoop::run(QPointer<RefreshLoop> self) {
    self->m_running = true;
    while (self && self->m_requested) {
        self->m_requested = false;
        // The copy keeps the job alive should this loop be destroyed while it runs.
        auto job = self->m_job;
        co_await job();
    }
    if (self)
        self->m_running = false;
}

} // namespace corvane
