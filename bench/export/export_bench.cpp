// Exports a vault of 10,000 cards x 3 revisions (1 KB of text each; every tenth card shares
// one title, so names are numbered) and 100 attachments of 100 KB into a fresh folder per
// iteration. The goal is under 10 s.

#include "app/export/vault_export.h"
#include "corvane_crypto/src/vault_store/corvane_vault_store.h"
#include "data/storage/attachment_storage.h"
#include "data/stores/attachment_store.h"
#include "data/stores/card_store.h"
#include "platform/secret_store/memory_secret_store.h"
#include "services/card_codec/corvane_card_codec.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace corvane::bench {

namespace {

using test::runTask;

// With three revisions per card the store holds 30,000 rows.
constexpr int cardCount = 10'000;
constexpr int revisionsPerCard = 3;
// Counted in QString characters, which equal bytes in UTF-8 here because the text is plain ASCII.
constexpr int textBytes = 1024;
constexpr int attachmentCount = 100;
constexpr int attachmentBytes = 100 * 1024;

// The key is a fixed pattern, so each run works with the same identity. The bytes start 5, 18, 31
// and wrap at 256: the last is 31 * 13 + 5 = 408, stored as 152.
CorvaneIdentity makeIdentity() {
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
    return CorvaneIdentity(Key(bytes), QStringLiteral("bench-owner"));
}

QString textOf(int card, int revision) {
    // Cards 0, 10, 20 and so on share a title, which makes 1,000 cards whose export names collide.
    const QString title =
        card % 10 == 0 ? QStringLiteral("Meeting notes") : QStringLiteral("Card %1").arg(card);
    QString text = QStringLiteral("%1\nRevision %2. ").arg(title).arg(revision);
    // Appends whole phrases until the length is reached; the truncation then cuts the text to
    // exactly textBytes characters.
    while (text.size() < textBytes)
        text += QStringLiteral("remember the budget draft, call about travel. ");
    text.truncate(textBytes);
    return text;
}

// The vault, made once: rows in one transaction, attachments sealed and stored.
struct ExportVault {
    // Declared first because the database and the attachment storage take their paths from it.
    // Members are destroyed in reverse order, so the folder is removed after both of them.
    QTemporaryDir documents;
    std::shared_ptr<AppDatabase> database =
        std::make_shared<AppDatabase>(documents.filePath(AppDatabase::fileName));
    CorvaneVaultStore vaults{std::make_shared<MemorySecretStore>()};
    CardStore cards{database};
    AttachmentStore attachments{database};
    AttachmentStorage storage{documents.path()};
    CorvaneIdentity identity = makeIdentity();
    QString vaultId;

    ExportVault() {
        // The vault is created for the same owner id as the identity that opens it on the next
        // line.
        vaultId = runTask(vaults.create(QStringLiteral("Bench"), identity.ownerId())).vaultId;
        const CorvaneVault vault = identity.openVault(vaultId);
        QStringList attachmentIds;
        for (int i = 0; i < attachmentCount; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // Each attachment is filled with its own byte value, so the 100 contents differ.
            QByteArray sealed = runTask(
                vault.encryptAttachment(id, QByteArray(attachmentBytes, static_cast<char>(i))));
            runTask(storage.write(id, std::move(sealed)));
            // The row records the size of the plain content, not that of the sealed file.
            Attachment row{id, vaultId, QStringLiteral("photo %1.jpg").arg(i),
                           QStringLiteral("image/jpeg"), attachmentBytes};
            runTask(attachments.saveAttachment(std::move(row)));
            attachmentIds.append(id);
        }
        QList<Card> rows;
        rows.reserve(cardCount * revisionsPerCard);
        const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        for (int card = 0; card < cardCount; ++card) {
            const QString cardId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            for (int revision = 1; revision <= revisionsPerCard; ++revision) {
                const QString text = textOf(card, revision);
                QStringList linked;
                // The first 100 cards link one attachment each, by equal index, and all three
                // revisions of a card name the same one.
                if (card < attachmentCount)
                    linked.append(attachmentIds.at(card));
                // The title is the first line of the text, as textOf wrote it.
                const CorvaneCardPayload payload{text.section(u'\n', 0, 0), text, linked};
                // The seconds added differ for each row and grow with card and revision. Card 0
                // gets 1 to 3 and card 1 gets 4 to 6.
                rows.append(Card{
                    cardId, vaultId, revision, base.addSecs(card * revisionsPerCard + revision),
                    QStringLiteral("bench-device"), QStringLiteral("bench-host"),
                    vault.encrypt(cardId, CorvaneCardCodec::encode(payload), revision)});
            }
        }
        // All rows go in with one call, which is given a limit of five minutes.
        runTask(cards.saveRevisionsIfAbsent(std::move(rows)), std::chrono::minutes(5));
    }
};

// Holds the vault in a pointer so that main can release it at a chosen moment instead of at static
// destruction.
std::unique_ptr<ExportVault>& fixture() {
    static std::unique_ptr<ExportVault> slot;
    return slot;
}

void exportVault(benchmark::State& state) {
    // Built on the first call, outside the timed loop; later calls reuse it.
    if (!fixture())
        fixture() = std::make_unique<ExportVault>();
    ExportVault& data = *fixture();
    VaultExport exporter(data.identity, data.vaults, data.cards, data.attachments, data.storage);
    QTemporaryDir out;
    int run = 0;
    ExportCounts counts;
    for (auto _ : state) {
        // The rising number gives each iteration a folder that does not exist yet.
        const QString folder = out.filePath(QString::number(++run));
        const auto start = std::chrono::steady_clock::now();
        counts = runTask(exporter.write(data.vaultId, folder), std::chrono::minutes(5));
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // Only the export itself is reported as iteration time. Removing the folder afterwards
        // stays out of the figure and keeps the disk use to one export.
        state.SetIterationTime(elapsed.count());
        QDir(folder).removeRecursively();
    }
    // The counters describe the last iteration; all iterations export the same vault.
    state.counters["cards"] = static_cast<double>(counts.cards);
    state.counters["files"] = static_cast<double>(counts.revisions + counts.attachments + 1);
    state.counters["MB"] = static_cast<double>(counts.bytes) / 1e6;
}

} // namespace

} // namespace corvane::bench

// Manual time is required here, because exportVault measures each iteration itself.
BENCHMARK(corvane::bench::exportVault)
    ->Name("export/10k_cards_3_revisions_100_attachments")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Coroutines resume through the event loop, so an application object must exist first.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Destroys the vault while the application object still exists. Left to static destruction it
    // would outlive `app`.
    corvane::bench::fixture().reset();
    return 0;
}
