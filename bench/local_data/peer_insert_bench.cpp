/*
 * Measures storing 10,000 card revisions from a peer in four ways: as one batch, as a batch
 * already present, one statement at a time, and through the sync data source that opens each
 * revision first. Input rows are sealed once and kept in function-local statics, fetched before
 * the timed loops. Benchmarks that need an empty database create a new one per iteration outside
 * the measured span. All four pass their totals to finish, which derives the same counters for
 * each.
 */
#include "bench_support.h"
#include "benchmarks.h"
#include "data/stores/card_store.h"
#include "network/sync/corvane_vault_sync_data_source.h"
#include "platform/secret_store/memory_secret_store.h"

#include <benchmark/benchmark.h>

namespace corvane::bench {

namespace {

constexpr int peerRevisions = 10'000;

// Sealed on the first call and reused by three benchmarks. With three revisions per card, 10,000
// rows make 3,333 full cards and a last one holding only revision 1.
const QList<Card>& peerRows() {
    static const QList<Card> rows =
        makeSealedRows(makeVault(), peerRevisions, revisionsPerCard,
                       CorvaneDevice{QStringLiteral("7e9a1b3c-5d7f-4a2b-9c8d-e0f1a2b3c4d5"),
                                     QStringLiteral("peer-laptop")});
    return rows;
}

// A peer's revisions as sync receives them, sealed under a vault of `identity()`.
const CorvaneIdentity& identity() {
    static const CorvaneIdentity owner = [] {
        std::array<std::uint8_t, 32> root{};
        for (std::size_t i = 0; i < root.size(); ++i)
            root[i] = static_cast<std::uint8_t>(i * 7 + 1);
        return CorvaneIdentity(Key(root), QStringLiteral("bench-owner"));
    }();
    return owner;
}

// Uses the same vault id as peerRows(), but the vault is opened through identity(), because the
// data source under test is given that identity and has to open these rows.
const QList<CorvaneSyncCardRevision>& receivedRevisions() {
    static const QList<CorvaneSyncCardRevision> revisions = [] {
        QList<CorvaneSyncCardRevision> received;
        // Each row is taken by value so that it can be moved into the conversion.
        for (Card row : makeSealedRows(identity().openVault(makeVault().vaultId()), peerRevisions,
                                       revisionsPerCard, localDevice()))
            received.append(CorvaneSyncCardRevision::fromCard(std::move(row)));
        return received;
    }();
    return revisions;
}

// One awaited statement per revision, as a caller without the batch would write it.
QCoro::Task<int> insertOneByOne(CardStore store, QList<Card> rows) {
    int inserted = 0;
    for (const Card& row : rows) {
        // The next insert is not issued until this one has completed, so every row pays for a full
        // round trip.
        const bool added = co_await store.saveRevisionIfAbsent(row);
        if (added)
            ++inserted;
    }
    co_return inserted;
}

void finish(benchmark::State& state, double totalMs, int inserted) {
    state.counters["ms_mean"] = totalMs / static_cast<double>(state.iterations());
    state.counters["inserted"] = inserted;
    // kIsRate divides by the measured time: five iterations make 50,000 rows, and over 2 seconds
    // that reports 25,000 rows per second.
    state.counters["rows_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * peerRevisions, benchmark::Counter::kIsRate);
}

void batchIntoEmpty(benchmark::State& state) {
    const QList<Card>& rows = peerRows();
    double totalMs = 0;
    int inserted = 0;
    for (auto _ : state) {
        // A new database for each iteration, because a second pass over the same one would find
        // every row present. Its creation and removal fall outside the clock.
        const TempDatabase storage;
        CardStore store(storage.database);
        const auto start = Clock::now();
        inserted = runTask(store.saveRevisionsIfAbsent(rows));
        const double seconds = secondsSince(start);
        totalMs += seconds * 1000.0;
        state.SetIterationTime(seconds);
    }
    finish(state, totalMs, inserted);
}

// The same batch delivered again: every row is already there.
void batchAllPresent(benchmark::State& state) {
    const QList<Card>& rows = peerRows();
    const TempDatabase storage;
    CardStore store(storage.database);
    // Fills the database before timing, so that even the first measured iteration meets existing
    // rows.
    runTask(store.saveRevisionsIfAbsent(rows));
    double totalMs = 0;
    int inserted = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        inserted = runTask(store.saveRevisionsIfAbsent(rows));
        const double seconds = secondsSince(start);
        totalMs += seconds * 1000.0;
        state.SetIterationTime(seconds);
    }
    finish(state, totalMs, inserted);
}

void oneByOneIntoEmpty(benchmark::State& state) {
    const QList<Card>& rows = peerRows();
    double totalMs = 0;
    int inserted = 0;
    for (auto _ : state) {
        const TempDatabase storage;
        const auto start = Clock::now();
        // Sharing the list with the coroutine does not copy its rows, so the time is spent on the
        // inserts.
        inserted = runTask(insertOneByOne(CardStore(storage.database), rows));
        const double seconds = secondsSince(start);
        totalMs += seconds * 1000.0;
        state.SetIterationTime(seconds);
    }
    finish(state, totalMs, inserted);
}

// What sync does with a received batch: each revision opened with its vault's key, then the
// batch inserted. Against `batchIntoEmpty`, the cost of the opening check.
void openedBatchIntoEmpty(benchmark::State& state) {
    const QList<CorvaneSyncCardRevision>& revisions = receivedRevisions();
    double totalMs = 0;
    int inserted = 0;
    for (auto _ : state) {
        const TempDatabase storage;
        // A new secret store per iteration, so nothing saved in it by one run can shorten the
        // next.
        CorvaneVaultStore vaults(std::make_shared<MemorySecretStore>());
        CardStore cards(storage.database);
        AttachmentStore attachments(storage.database);
        AttachmentStorage files(storage.folder.path());
        CorvaneVaultSyncDataSource source(identity(), vaults, cards, attachments, files);
        // A list of its own, as sync hands over.
        QList<CorvaneSyncCardRevision> batch = revisions;
        // Copying a QList only shares its data. Detaching makes the real copy now, before the
        // clock starts, instead of at the first write inside the measured call.
        batch.detach();
        const auto start = Clock::now();
        inserted = runTask(source.saveCardRevisions(std::move(batch)));
        const double seconds = secondsSince(start);
        totalMs += seconds * 1000.0;
        state.SetIterationTime(seconds);
    }
    finish(state, totalMs, inserted);
}

} // namespace

void registerPeerInsertBenchmarks() {
    const auto add = [](const char* name, void (*run)(benchmark::State&), int iterations) {
        benchmark::RegisterBenchmark(name, run)
            ->Iterations(iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    add("peer/batch_10k_into_empty", batchIntoEmpty, 5);
    add("peer/batch_10k_all_present", batchAllPresent, 5);
    add("peer/opened_batch_10k_into_empty", openedBatchIntoEmpty, 5);
    // A single iteration, since it awaits 10,000 separate inserts. Registration order does not
    // matter in this group because finish records nothing for referenceMs.
    add("peer/one_by_one_10k_into_empty", oneByOneIntoEmpty, 1);
}

} // namespace corvane::bench
