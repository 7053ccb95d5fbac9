/*
 * Coroutines run on real timers here to pin down how background work, the async mutex, the refresh
 * loop and detached tasks behave. Tests record events or run counts in local variables that the
 * coroutines reach by reference, then compare them with the expected order or number. Those locals
 * must outlive the coroutines, so a test lets its work end before it returns.
 */
#include "common/async.h"
#include "common/async_mutex.h"
#include "common/background.h"
#include "common/errors.h"
#include "common/refresh_loop.h"
#include "tests/support/console_capture.h"
#include "tests/support/run_task.h"

#include <QCoroTimer>
#include <QThread>
#include <QtTest>

using namespace corvane;
using test::runTask;

class TestAsync : public QObject {
    Q_OBJECT

private slots:
    void backgroundWorkRethrowsOnTheCaller() {
        QThread* const mainThread = QThread::currentThread();
        auto work = [mainThread] { return QThread::currentThread() != mainThread; };
        QVERIFY(runTask(runInBackground(std::move(work))));
        auto failing = []() -> int { throw FormatError("bad bytes"); };
        CORVANE_VERIFY_THROWS(runTask(runInBackground(std::move(failing))), FormatError,
                              "bad bytes");
        auto failingVoid = [] { throw ArgumentError("name", "must not be empty"); };
        CORVANE_VERIFY_THROWS(runTask(runInBackground(std::move(failingVoid))), ArgumentError,
                              "must not be empty");
    }

    void mutexRunsHoldersInArrivalOrder() {
        AsyncMutex mutex;
        QStringList events;
        // The lambda captures nothing and takes its state as parameters, because parameters are
        // kept in the coroutine frame across a suspension while captures stay in the lambda
        // object.
        auto holder = [](AsyncMutex& m, QStringList& log, QString name,
                         int waitMs) -> QCoro::Task<void> {
            const auto guard = co_await m.lock();
            log << name + " in";
            co_await QCoro::sleepFor(std::chrono::milliseconds(waitMs));
            log << name + " out";
        };
        auto all = [&]() -> QCoro::Task<void> {
            // A QCoro task starts when it is called, so "a" holds the lock and sleeps before "b"
            // and "c" ask for it. Without the lock the log would begin "a in", "b in", "c in", and
            // "b" with its wait of 0 would leave before "a" with its 20 ms.
            auto a = holder(mutex, events, "a", 20);
            auto b = holder(mutex, events, "b", 0);
            auto c = holder(mutex, events, "c", 5);
            co_await std::move(a);
            co_await std::move(b);
            co_await std::move(c);
        };
        runTask(all());
        QCOMPARE(events, (QStringList{"a in", "a out", "b in", "b out", "c in", "c out"}));
        QVERIFY(!mutex.isLocked());
    }

    void refreshRequestsDuringARunCostOneMoreRun() {
        int runs = 0;
        auto job = [&runs]() -> QCoro::Task<> {
            ++runs;
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        };
        RefreshLoop refresh(job);
        refresh.request();
        QCOMPARE(runs, 1); // starts at once
        for (int i = 0; i < 5; ++i)
            refresh.request();
        // Two runs of 20 ms fit well into 100 ms, so a third run caused by the five requests would
        // show up in the count.
        QTest::qWait(100);
        QCOMPARE(runs, 2);
        refresh.request();
        QTRY_COMPARE(runs, 3);
        QTest::qWait(50); // the last run ends before the loop goes away
    }

    void detachedFailureIsLogged() {
        auto failing = []() -> QCoro::Task<> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            throw StateError("Connection is closed");
        };
        test::ConsoleCapture console;
        startDetached(failing(), "Background step failed");
        QTRY_COMPARE(console.lines(), QStringList{"Background step failed: Connection is closed"});
    }
};

QTEST_GUILESS_MAIN(TestAsync)
#include "test_async.moc"
