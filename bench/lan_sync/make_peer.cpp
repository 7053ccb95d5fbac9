// Fills a home folder's vault with revisions and attachment files for the LAN sync benchmark.
// Revisions (cards with random text) and attachments (random bytes) are sealed under the
// vault's key of the home's identity, as a receiver opens each before storing it.
//
// Usage: corvane_bench_make_peer HOME VAULT_ID REVISIONS ATTACHMENTS ATTACHMENT_MB
// Prints the length of the largest message of a run from an empty device: the sync.attachments
// answer carrying every attachment, as a device that asks for them all at once gets it.

#include "corvane_crypto/src/identity/corvane_crypto.h"
#include "data/database/app_database.h"
#include "data/storage/attachment_storage.h"
#include "data/stores/attachment_store.h"
#include "data/stores/card_store.h"
#include "network/protocol/json_text_writer.h"
#include "platform/secret_store/file_secret_store.h"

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

// A card payload in its encoded form with about 1 KB of text, naming `attachmentId` when
// there is one.
QByteArray payload(int i, const QString& attachmentId) {
    const QByteArray ids =
        attachmentId.isEmpty() ? QByteArray() : "\"" + attachmentId.toLatin1() + "\"";
    return "{\"title\":\"Card " + QByteArray::number(i) + "\",\"text\":\"" +
           randomBytes(512).toHex() + "\",\"attachmentIds\":[" + ids + "]}";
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

QCoro::Task<qint64> fill(QString home, QString vaultId, int revisions, int attachments,
                         qsizetype attachmentBytes) {
    corvane::CorvaneCrypto crypto(corvane::FileSecretStore::inFolder(home));
    co_await crypto.initialize();
    const corvane::CorvaneIdentity identity = co_await crypto.load();
    const corvane::CorvaneVault vault = identity.openVault(vaultId);
    auto database = corvane::AppDatabase::instance(home);
    corvane::CardStore cards(database);
    // Each attachment belongs to a card, as the card service saves them: every revision of
    // card k names attachment k (a receiver asks for named ones in batches).
    QStringList attachmentIds;
    for (int i = 0; i < attachments; ++i)
        attachmentIds.append(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QList<corvane::Card> rows;
    const QString deviceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    for (int i = 0; i < revisions; ++i) {
        // 1,000 cards with ten revisions each, about 1 KB sealed per revision.
        const QString cardId = QStringLiteral("card-%1").arg(i / 10, 4, 10, QLatin1Char('0'));
        const int revision = i % 10 + 1;
        const QString named = i / 10 < attachments ? attachmentIds[i / 10] : QString();
        rows.append({cardId, vaultId, revision,
                     QDateTime::fromSecsSinceEpoch(1'700'000'000 + i, Qt::UTC), deviceId,
                     QStringLiteral("Bench peer"),
                     vault.encrypt(cardId, payload(i, named), revision)});
    }
    co_await cards.saveRevisionsIfAbsent(std::move(rows));

    corvane::AttachmentStore store(database);
    corvane::AttachmentStorage storage(home);
    qsizetype largest = 100;
    for (int i = 0; i < attachments; ++i) {
        const QString id = attachmentIds[i];
        QByteArray plain = randomBytes(attachmentBytes);
        QByteArray sealed = co_await vault.encryptAttachment(id, std::move(plain));
        largest += corvane::JsonTextWriter::bytesLength(sealed) + 200;
        co_await storage.write(id, std::move(sealed));
        corvane::Attachment row{id, vaultId, QStringLiteral("file-%1.bin").arg(i),
                                QStringLiteral("application/octet-stream"), attachmentBytes};
        co_await store.saveAttachment(std::move(row));
    }
    co_return qint64(largest);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 6 || sodium_init() < 0) {
        std::fprintf(stderr, "usage: %s HOME VAULT_ID REVISIONS ATTACHMENTS ATTACHMENT_MB\n",
                     argv[0]);
        return 2;
    }
    const qint64 largest = run(
        fill(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]),
             std::atoi(argv[4]), qsizetype(std::atoi(argv[5])) * 1024 * 1024));
    std::printf("%lld\n", static_cast<long long>(largest));
    return 0;
}
