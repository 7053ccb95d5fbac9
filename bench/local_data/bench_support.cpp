/*
 * Builds deterministic, encrypted card fixtures in temporary databases and supplies the timing
 * helpers that the benchmarks share. Card ids, texts and keys come from fixed inputs, so repeated
 * calls describe the same cards. Means measured by timeLoop go into one process-wide map, where
 * referenceMs finds them later by name. The large vault is built on first use, shared by reference
 * afterwards, and must be released before the application object goes away.
 */
#include "bench_support.h"

#include "data/stores/card_store.h"
#include "services/card_codec/corvane_card_codec.h"

#include <QUuid>

#include <array>
#include <map>
#include <random>
#include <SQLiteCpp/Database.h>

namespace corvane::bench {

namespace {

std::map<std::string, double>& remembered() {
    static std::map<std::string, double> figures;
    return figures;
}

const QUuid idNamespace = QUuid::fromString(u"6f1c2a7e-3b0d-4c55-9a41-0d2f8e7b9c13");

// A version 5 UUID is a hash of namespace and name, so an index maps to the same id in every
// fixture. Ids do not sort in index order.
QString cardId(int index) {
    return QUuid::createUuidV5(idNamespace, QString::number(index)).toString(QUuid::WithoutBraces);
}

// About 1 KB of prose-like ASCII with a line break, so the codec has escapes to handle.
QString cardText(int index, int revision) {
    static const std::array<const char*, 12> words = {
        "vault", "note",   "meeting", "draft",  "tomorrow", "remember",
        "idea",  "quote:", "list",    "budget", "call",     "travel"};
    // With revisions 1 to 3 each pair gets its own seed: card 1, revision 3 seeds 10, and card 2,
    // revision 1 seeds 15.
    std::mt19937 random(static_cast<std::uint32_t>(index * 7 + revision));
    QString text;
    text.reserve(textBytes);
    text += QStringLiteral("Card %1, revision %2.\n").arg(index).arg(revision);
    while (text.size() < textBytes) {
        text += QLatin1String(words[random() % words.size()]);
        text += random() % 9 == 0 ? QLatin1String(". ") : QLatin1String(" ");
    }
    // The last word usually overshoots, so the cut makes the text exactly textBytes characters.
    text.truncate(textBytes);
    return text;
}

} // namespace

double timeMs(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return secondsSince(start) * 1000.0;
}

void rememberMs(const std::string& name, double ms) {
    remembered()[name] = ms;
}

// A recorded figure is returned without calling once. Otherwise the fallback mean is stored, so
// later callers get the same figure.
double referenceMs(const std::string& name, const std::function<void()>& once) {
    const auto found = remembered().find(name);
    if (found != remembered().end())
        return found->second;
    constexpr int runs = 5;
    double total = 0;
    for (int i = 0; i < runs; ++i)
        total += timeMs(once);
    rememberMs(name, total / runs);
    return total / runs;
}

void timeLoop(benchmark::State& state, const std::string& name, const std::function<void()>& once) {
    double totalMs = 0;
    for (auto _ : state) {
        const double ms = timeMs(once);
        totalMs += ms;
        // Google Benchmark expects seconds here, and uses them only for benchmarks registered with
        // UseManualTime.
        state.SetIterationTime(ms / 1000.0);
    }
    const double mean = totalMs / static_cast<double>(state.iterations());
    rememberMs(name, mean);
    state.counters["ms_mean"] = mean;
}

CorvaneVault makeVault() {
    std::array<std::uint8_t, 32> key{};
    // The cast wraps modulo 256: i = 23 gives 256, stored as 0. The fixed pattern gives every
    // makeVault() call the same key.
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i * 11 + 3);
    return CorvaneVault(QStringLiteral("0b7d5c3e-2f41-4a8e-9c6d-5e1f2a3b4c5d"), Key(key));
}

CorvaneDevice localDevice() {
    return CorvaneDevice{QStringLiteral("d2a4c6e8-1357-4bdf-8ace-0123456789ab"),
                         QStringLiteral("bench-host")};
}

QList<Card> makeSealedRows(const CorvaneVault& vault, int count, int revisions,
                           const CorvaneDevice& device) {
    QList<Card> rows;
    rows.reserve(count);
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    for (int i = 0; i < count; ++i) {
        // With three revisions per card, i = 7 becomes card 2, revision 2. A count that is not a
        // multiple of revisions leaves the last card with fewer.
        const int card = i / revisions;
        const std::int64_t revision = i % revisions + 1;
        const QString id = cardId(card);
        const CorvaneCardPayload payload{
            QStringLiteral("Card %1").arg(card), cardText(card, static_cast<int>(revision)), {}};
        const QByteArray sealed = vault.encrypt(id, CorvaneCardCodec::encode(payload), revision);
        rows.append(
            Card{id, vault.vaultId(), revision, base.addSecs(i), device.id, device.name, sealed});
    }
    return rows;
}

TempDatabase::TempDatabase()
    : database(std::make_shared<AppDatabase>(folder.filePath(AppDatabase::fileName))) {
    // The first query waits for the worker to open the file.
    auto probe = [](SQLite::Database&) { return 0; };
    runTask(database->read(std::move(probe)));
}

// Drops this reference before folder deletes its directory. Another holder of the shared pointer
// would keep the database alive past that.
TempDatabase::~TempDatabase() {
    database.reset();
}

namespace {

std::unique_ptr<CardVault>& cardVaultSlot() {
    static std::unique_ptr<CardVault> slot;
    return slot;
}

} // namespace

CardVault& cardVault() {
    auto& slot = cardVaultSlot();
    if (slot)
        return *slot;
    slot = std::make_unique<CardVault>();
    const QList<Card> rows =
        makeSealedRows(slot->vault, cardCount * revisionsPerCard, revisionsPerCard, localDevice());
    CardStore store(slot->storage.database);
    runTask(store.saveRevisionsIfAbsent(rows));
    const QList<Card> stored = runTask(store.getVaultRevisions(slot->vault.vaultId()));
    // The first row of each card is its newest: rows come by card id, highest revision first.
    for (const Card& row : stored) {
        // Comparing with the last kept row is enough because a card's rows are adjacent: A3, A2,
        // A1, B3 keeps A3 and B3.
        if (slot->newestRows.isEmpty() || slot->newestRows.constLast().cardId != row.cardId)
            slot->newestRows.append(row);
    }
    return *slot;
}

// References obtained from cardVault() dangle after this call.
void releaseFixtures() {
    cardVaultSlot().reset();
}

StallMeter::StallMeter() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
}

void StallMeter::start() {
    m_maxGapNs = 0;
    m_clock.start();
    m_lastNs = 0;
    m_timer.start();
}

double StallMeter::stop() {
    // A stall still in progress has delivered no timer event, so this extra tick counts it.
    tick();
    m_timer.stop();
    return static_cast<double>(m_maxGapNs) / 1e6;
}

// A blocked event loop delays the next tick: ticks at 2 ms and then 40 ms record a gap of 38 ms.
void StallMeter::tick() {
    const qint64 now = m_clock.nsecsElapsed();
    m_maxGapNs = std::max(m_maxGapNs, now - m_lastNs);
    m_lastNs = now;
}

} // namespace corvane::bench
