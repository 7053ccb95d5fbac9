#pragma once

#include <qcoro/coroutine.h>
#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

namespace corvane {

// Runs an asynchronous job on request, one run at a time. Requests that arrive during a run
// cause exactly one more run after it, so a burst of changes costs at most two runs and the
// last run always sees the latest state. The job handles its own failures and must not touch
// an owner that may be gone after its awaits.
class RefreshLoop : public QObject {
    Q_OBJECT

public:
    using Job = std::function<QCoro::Task<>()>;

    explicit RefreshLoop(Job job, QObject* parent = nullptr);

    void request();

private:
    static QCoro::Task<> run(QPointer<RefreshLoop> self);

    Job m_job;
    bool m_running = false;
    bool m_requested = false;
};

} // namespace corvane
