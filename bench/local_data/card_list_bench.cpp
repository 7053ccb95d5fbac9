/*
 * Splits the cost of showing a card list into separately timed stages: querying rows, decrypting
 * them, decoding payloads and opening the newest cards. The benchmarks share the vault from
 * cardVault(), fetched before timing starts so that building it is not measured. The last
 * benchmark times the whole path through the card service, from starting a watch to its first
 * delivery. It then divides its mean by the decrypt and decode figures, which are looked up by the
 * names those benchmarks passed to timeLoop.
 */
#include "bench_support.h"
#include "benchmarks.h"
#include "data/storage/attachment_storage.h"
#include "data/stores/attachment_store.h"
#include "data/stores/card_store.h"
#include "data/tables/columns.h"
#include "services/card_codec/corvane_card_codec.h"
#include "services/card_service/card_opening.h"
#include "services/card_service/corvane_card_service.h"

#include <benchmark/benchmark.h>
#include <SQLiteCpp/Statement.h>

namespace corvane::bench {

namespace {

// Rows come out grouped by card with the highest revision first, and device_id settles ties. The
// position of encrypted_data matters to queryStepOnly, which reads it by index.
constexpr const char* vaultRowsSql =
    "SELECT card_id, vault_id, revision, created_at, device_id, device_name, encrypted_data "
    "FROM cards WHERE vault_id = ? ORDER BY card_id ASC, revision DESC, device_id ASC";

// Decryption needs the same card id and revision that the row was sealed with. DoNotOptimize keeps
// the compiler from dropping a result that nobody reads.
void decryptAll(const CorvaneVault& vault, const QList<Card>& rows) {
    for (const Card& row : rows) {
        QByteArray plain = vault.decrypt(row.cardId, row.encryptedData, row.revision);
        benchmark::DoNotOptimize(plain);
    }
}

void decryptDecodeAll(const CorvaneVault& vault, const QList<Card>& rows) {
    for (const Card& row : rows) {
        CorvaneCardPayload payload =
            CorvaneCardCodec::decode(vault.decrypt(row.cardId, row.encryptedData, row.revision));
        benchmark::DoNotOptimize(payload);
    }
}

// Works on rows already in memory, one per card, so no database time enters the figure. The name
// passed to timeLoop is the key that watchFirstDelivery asks for.
void bareDecrypt(benchmark::State& state) {
    CardVault& fixture = cardVault();
    timeLoop(state, "bare_decrypt", [&] { decryptAll(fixture.vault, fixture.newestRows); });
    state.counters["cards"] = static_cast<double>(fixture.newestRows.size());
}

void decryptDecode(benchmark::State& state) {
    CardVault& fixture = cardVault();
    timeLoop(state, "decrypt_decode", [&] { decryptDecodeAll(fixture.vault, fixture.newestRows); });
}

void decodeOnly(benchmark::State& state) {
    CardVault& fixture = cardVault();
    // Decrypted once, ahead of the timed loop, so that only decoding is measured.
    QList<QByteArray> plaintexts;
    for (const Card& row : fixture.newestRows)
        plaintexts.append(fixture.vault.decrypt(row.cardId, row.encryptedData, row.revision));
    timeLoop(state, "decode_only", [&] {
        for (const QByteArray& plain : plaintexts) {
            CorvaneCardPayload payload = CorvaneCardCodec::decode(plain);
            benchmark::DoNotOptimize(payload);
        }
    });
}

void openNewest(benchmark::State& state) {
    CardVault& fixture = cardVault();
    CardStore store(fixture.storage.database);
    // All revisions are loaded here, untimed. The loop therefore measures picking and opening the
    // newest cards out of the full 30,000 rows, where bareDecrypt is handed only the newest ones.
    const QList<Card> rows = runTask(store.getVaultRevisions(fixture.vault.vaultId()));
    timeLoop(state, "open_newest", [&] {
        QList<CorvaneCard> cards = openNewestCards(fixture.vault, rows).cards;
        benchmark::DoNotOptimize(cards);
    });
}

void queryVaultRows(benchmark::State& state) {
    CardVault& fixture = cardVault();
    CardStore store(fixture.storage.database);
    // Overwritten by each iteration, so the counter shows the size of the last result.
    qsizetype count = 0;
    timeLoop(state, "query_vault_rows",
             [&] { count = runTask(store.getVaultRevisions(fixture.vault.vaultId())).size(); });
    state.counters["rows"] = static_cast<double>(count);
}

// The same statement, stepped without building rows: SQLite's own share of the query.
void queryStepOnly(benchmark::State& state) {
    CardVault& fixture = cardVault();
    const QString vaultId = fixture.vault.vaultId();
    timeLoop(state, "query_step_only", [&] {
        // The id is captured by value because the task is handed to the database to run, and the
        // lambda then depends on no local of this function.
        auto work = [vaultId](SQLite::Database& database) {
            SQLite::Statement query(database, vaultRowsSql);
            columns::bind(query, 1, vaultId);
            std::int64_t bytes = 0;
            // SQLite numbers result columns from 0, so 6 is encrypted_data, while the placeholder
            // bound above is number 1. Summing the blob sizes touches that column in every row and
            // gives the task a result to return.
            while (query.executeStep())
                bytes += query.getColumn(6).getBytes();
            return bytes;
        };
        benchmark::DoNotOptimize(runTask(fixture.storage.database->read(std::move(work))));
    });
}

void queryNewestOnly(benchmark::State& state) {
    CardVault& fixture = cardVault();
    const QString vaultId = fixture.vault.vaultId();
    qsizetype count = 0;
    timeLoop(state, "query_newest_only", [&] {
        // The store is constructed inside the timed work here, unlike in queryVaultRows.
        CardStore cards(fixture.storage.database);
        count = runTask(cards.getVaultLatestRevisions(vaultId)).size();
    });
    state.counters["rows"] = static_cast<double>(count);
}

// The store's own query over a second connection to the same file with a larger page cache
// and memory-mapped reads, to show how much of the query is paging rows in through pread.
void queryVaultRowsTuned(benchmark::State& state) {
    CardVault& fixture = cardVault();
    const auto tuned = std::make_shared<AppDatabase>(fixture.storage.database->path());
    auto tune = [](SQLite::Database& database) {
        // A negative cache_size is in KiB, so this allows 64 MiB of cache, and the next line
        // allows 256 MiB of mapping. Both settings belong to the connection, so they leave the
        // shared fixture's connection as it was and must be applied before the timed queries.
        database.exec("PRAGMA cache_size = -65536");
        database.exec("PRAGMA mmap_size = 268435456");
    };
    runTask(tuned->read(std::move(tune)));
    CardStore store(tuned);
    qsizetype count = 0;
    timeLoop(state, "query_vault_rows_tuned",
             [&] { count = runTask(store.getVaultRevisions(fixture.vault.vaultId())).size(); });
    state.counters["rows"] = static_cast<double>(count);
}

void watchFirstDelivery(benchmark::State& state) {
    CardVault& fixture = cardVault();
    const auto database = fixture.storage.database;
    CorvaneCardService service{AttachmentStore(database), CardStore(database),
                               AttachmentStorage(fixture.storage.folder.path()), localDevice()};
    qsizetype delivered = 0;
    QString failure;
    double totalMs = 0;
    for (auto _ : state) {
        // The clock starts before the watch is created, so setting it up counts towards the first
        // delivery.
        const auto start = Clock::now();
        const auto watch = service.watchCards(fixture.vault);
        // The loop is the context object of both connections and is destroyed before the watch, so
        // no later signal can reach these handlers after the iteration ends.
        QEventLoop loop;
        QObject::connect(watch.get(), &OpenedCardWatch::delivered, &loop,
                         [&](const QList<CorvaneCard>& cards) {
                             delivered = cards.size();
                             loop.quit();
                         });
        QObject::connect(watch.get(), &OpenedCardWatch::failed, &loop,
                         [&](const QString& description) {
                             failure = description;
                             loop.quit();
                         });
        // Blocks until one of the two handlers quits the loop. They are connected first because a
        // signal sent earlier would be missed and the wait would not end.
        loop.exec();
        const double seconds = secondsSince(start);
        totalMs += seconds * 1000.0;
        state.SetIterationTime(seconds);
    }
    // One failed iteration is enough to report the benchmark as an error, with no counters, since
    // its time does not describe a delivery.
    if (!failure.isEmpty()) {
        state.SkipWithError(failure.toStdString().c_str());
        return;
    }
    const double mean = totalMs / static_cast<double>(state.iterations());
    // Runs after the timed loop, so a fallback measurement cannot disturb the watch's own figure.
    // The names must match those in bareDecrypt and decryptDecode, not the registered ones.
    const double bare =
        referenceMs("bare_decrypt", [&] { decryptAll(fixture.vault, fixture.newestRows); });
    const double decoded =
        referenceMs("decrypt_decode", [&] { decryptDecodeAll(fixture.vault, fixture.newestRows); });
    state.counters["ms_mean"] = mean;
    state.counters["cards"] = static_cast<double>(delivered);
    // A mean of 90 ms against a bare 30 ms would report 3, meaning the watch takes three times as
    // long as decryption alone.
    state.counters["x_bare_decrypt"] = mean / bare;
    state.counters["x_decrypt_decode"] = mean / decoded;
}

} // namespace

void registerCardListBenchmarks() {
    // UseManualTime is required because the benchmarks report their own times through
    // SetIterationTime. The iteration count is fixed, so the library does not search for one.
    const auto add = [](const char* name, void (*run)(benchmark::State&), int iterations) {
        benchmark::RegisterBenchmark(name, run)
            ->Iterations(iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    // The references first, so the watch's ratios use the figures printed above them.
    add("cards/bare_decrypt_10k", bareDecrypt, 20);
    add("cards/decrypt_decode_10k", decryptDecode, 10);
    add("cards/decode_only_10k", decodeOnly, 10);
    add("cards/open_newest_of_30k_rows", openNewest, 10);
    add("cards/query_vault_rows_30k", queryVaultRows, 10);
    add("cards/query_step_only_30k", queryStepOnly, 10);
    add("cards/query_newest_only_10k", queryNewestOnly, 10);
    add("cards/query_vault_rows_30k_cache_mmap", queryVaultRowsTuned, 10);
    add("cards/watch_first_delivery_10k", watchFirstDelivery, 10);
}

} // namespace corvane::bench
