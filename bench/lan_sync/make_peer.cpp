// Fills a home folder's vault with revisions and attachment files for the LAN sync benchmark.
// The sealed bytes are random: sync never opens them, so they cost the same as real ones.
//
// Usage: corvane_bench_make_peer HOME VAULT_ID REVISIONS ATTACHMENTS ATTACHMENT_MB
// Prints the length of the largest message of a run from an empty device: the sync.attachments
// answer carrying every attachment.

#include "data/database/app_database.h"
#include "data/storage/attachment_storage.h"
#include "data/stores/attachment_store.h"
#include "data/stores/card_store.h"
#include "network/protocol/json_text_writer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QUuid>

#include <cstdio>
#include <sodium.h>

namespace {

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    randombytes_buf(bytes.data(), static_cast<size_t>(size));
    return bytes;
}

// Runs the event loop until `task` is done; a failure ends the program.
template <typename T> T run(QCoro::Task<T> task) {
    std::optional<T> result;
    QEventLoop loop;
    auto wrapper = [](QCoro::Task<T> inner, std::optional<T>* out,
                      QEventLoop* done) -> QCoro::Task<> {
        out->emplace(co_await std::move(inner));
        done->quit();
    };
    auto running = wrapper(std::move(task), &result, &loop);
    if (!result)
        loop.exec();
    return std::move(*result);
}

QCoro::Task<int> fill(QString home, QString vaultId, int revisions, int attachments,
                      qsizetype attachmentBytes) {
    auto database = corvane::AppDatabase::instance(home);
    corvane::CardStore cards(database);
    QList<corvane::Card> rows;
    const QString deviceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    for (int i = 0; i < revisions; ++i) {
        // 1,000 cards with ten revisions each, about 1 KB sealed per revision.
        rows.append({QStringLiteral("card-%1").arg(i / 10, 4, 10, QLatin1Char('0')), vaultId,
                     i % 10 + 1, QDateTime::fromSecsSinceEpoch(1'700'000'000 + i, Qt::UTC),
                     deviceId, QStringLiteral("Bench peer"), randomBytes(1024 + 40)});
    }
    co_await cards.saveRevisionsIfAbsent(std::move(rows));

    corvane::AttachmentStore store(database);
    corvane::AttachmentStorage storage(home);
    qsizetype largest = 100;
    for (int i = 0; i < attachments; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QByteArray sealed = randomBytes(attachmentBytes + 40);
        largest += corvane::JsonTextWriter::bytesLength(sealed) + 200;
        co_await storage.write(id, std::move(sealed));
        corvane::Attachment row{id, vaultId, QStringLiteral("file-%1.bin").arg(i),
                                QStringLiteral("application/octet-stream"), attachmentBytes};
        co_await store.saveAttachment(std::move(row));
    }
    co_return static_cast<int>(largest);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 6 || sodium_init() < 0) {
        std::fprintf(stderr, "usage: %s HOME VAULT_ID REVISIONS ATTACHMENTS ATTACHMENT_MB\n",
                     argv[0]);
        return 2;
    }
    const int largest = run(fill(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                                 std::atoi(argv[3]), std::atoi(argv[4]),
                                 qsizetype(std::atoi(argv[5])) * 1024 * 1024));
    std::printf("%d\n", largest);
    return 0;
}
