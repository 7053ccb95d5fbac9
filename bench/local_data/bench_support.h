#pragma once

#include "corvane_crypto/src/device/corvane_device.h"
#include "corvane_crypto/src/vault/corvane_vault.h"
#include "data/database/app_database.h"
#include "data/tables/card.h"
#include "tests/support/run_task.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane::bench {

using test::runTask;

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Times `work` once, in milliseconds.
double timeMs(const std::function<void()>& work);

// Mean milliseconds of a reference loop: the figure its own benchmark recorded, or, when that
// benchmark was filtered out, the mean of a few runs made now.
void rememberMs(const std::string& name, double ms);
double referenceMs(const std::string& name, const std::function<void()>& once);

// Runs `once` per iteration on the manual clock, remembers the mean under `name` and reports
// it as the counter `ms_mean`.
void timeLoop(benchmark::State& state, const std::string& name, const std::function<void()>& once);

constexpr int cardCount = 10'000;
constexpr int revisionsPerCard = 3;
constexpr int textBytes = 1024;

CorvaneVault makeVault();
CorvaneDevice localDevice();

// `count` revisions sealed under `vault`: card i / revisions, revision i % revisions + 1, each
// with a 1 KB text.
QList<Card> makeSealedRows(const CorvaneVault& vault, int count, int revisions,
                           const CorvaneDevice& device);

// A database in a temporary folder of its own, open and at the current schema.
struct TempDatabase {
    TempDatabase();
    ~TempDatabase();

    QTemporaryDir folder;
    std::shared_ptr<AppDatabase> database;
};

// The 10,000-card vault, written once per run on first use.
struct CardVault {
    TempDatabase storage;
    CorvaneVault vault = makeVault();
    // The newest row of every card, as the card list opens them, blobs in memory.
    QList<Card> newestRows;
};
CardVault& cardVault();
// Closes the shared databases while the application object still exists.
void releaseFixtures();

// The longest gap between ticks of a 1 ms timer on the calling thread's event loop.
class StallMeter {
public:
    StallMeter();
    void start();
    // The longest gap in milliseconds since start(), including the gap up to now.
    double stop();

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_maxGapNs = 0;
};

} // namespace corvane::bench
