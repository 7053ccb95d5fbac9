/*
 * Writes backups of a filled vault and checks that the names in it cannot be read from the file
 * and that a cancelled run leaves the target folder as it was. initTestCase builds one set of
 * stores in a temporary home and fills it once; the tests share that data and the one
 * BackupService, and only add files to the "out" folder.
 */
#include "app/backup/backup_service.h"
#include "corvane_crypto/src/identity/corvane_crypto.h"
#include "corvane_crypto/src/vault_store/corvane_vault_store.h"
#include "data/database/app_database.h"
#include "data/storage/attachment_storage.h"
#include "data/stores/attachment_store.h"
#include "data/stores/card_store.h"
#include "network/sync/corvane_vault_sync_data_source.h"
#include "platform/secret_store/memory_secret_store.h"
#include "services/card_service/corvane_card_service.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace corvane;
using corvane::test::runTask;

namespace {

const QString phrase = QStringLiteral("abandon abandon abandon abandon abandon abandon abandon "
                                      "abandon abandon abandon abandon about");

// A file that cannot be opened gives the same empty array as an empty one.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// What the file shows to someone without the phrase, and what a cancelled backup leaves.
class TestBackupService : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Members are declared in the order initTestCase builds them, so they are destroyed in
    // reverse: the backup service goes before the stores it was given, and the temporary folder
    // goes last.
    std::optional<CorvaneIdentity> m_identity;
    std::shared_ptr<SecretStore> m_secrets = std::make_shared<MemorySecretStore>();
    std::unique_ptr<CorvaneVaultStore> m_vaults;
    std::unique_ptr<CardStore> m_cards;
    std::unique_ptr<AttachmentStore> m_attachments;
    std::unique_ptr<AttachmentStorage> m_storage;
    std::unique_ptr<CorvaneVaultSyncDataSource> m_received;
    std::unique_ptr<BackupService> m_backup;

    // Backups get a folder of their own, away from the database and attachments under the home, so
    // a listing shows nothing else. An empty name gives the folder itself.
    QString file(const QString& name) const { return m_home.filePath("out/" + name); }

private slots:
    void initTestCase() {
        QVERIFY(QDir().mkpath(m_home.filePath("out")));
        m_identity = runTask(CorvaneCrypto::restore(phrase));
        const auto database = AppDatabase::instance(m_home.path());
        m_vaults = std::make_unique<CorvaneVaultStore>(m_secrets);
        m_cards = std::make_unique<CardStore>(database);
        m_attachments = std::make_unique<AttachmentStore>(database);
        m_storage = std::make_unique<AttachmentStorage>(m_home.path());
        m_received = std::make_unique<CorvaneVaultSyncDataSource>(*m_identity, *m_vaults, *m_cards,
                                                                  *m_attachments, *m_storage);
        m_backup = std::make_unique<BackupService>(*m_identity, *m_vaults, *m_cards, *m_attachments,
                                                   *m_storage, *m_received);

        const CorvaneVaultInfo vault =
            runTask(m_vaults->create("Tax papers of Ada", m_identity->ownerId()));
        CorvaneCardService cards(*m_attachments, *m_cards, *m_storage,
                                 CorvaneDevice{"device-1", "Ada's laptop"});
        // Eight saves make the eight revisions and eight attachments counted later. Their 400,000
        // bytes also give the backup enough work to report progress at least three times, which
        // the cancel test needs.
        for (int i = 0; i < 8; ++i) {
            QList<CorvaneAttachmentInput> files{
                {QStringLiteral("passport-%1.jpg").arg(i), "image/jpeg", QByteArray(50'000, 'x')}};
            runTask(cards.saveCard(m_identity->openVault(vault.vaultId), "Title", "Text",
                                   std::move(files)));
        }
    }

    // Names are what the stores keep in the clear; none of them may be read from the file.
    void namesAreSealed() {
        const QString path = file("plain.corvanebackup");
        const BackupCounts counts =
            runTask(m_backup->create(path, std::make_shared<TransferControl>()));
        QCOMPARE(counts.vaults, 1);
        QCOMPARE(counts.revisions, 8);
        QCOMPARE(counts.attachments, 8);
        const QByteArray bytes = readFile(path);
        // The searched names are those given in initTestCase; "passport-" covers passport-0.jpg to
        // passport-7.jpg. The second argument of QVERIFY2 prints the one that was found.
        for (const char* name :
             {"Tax papers", "passport-", "image/jpeg", "Ada's laptop", "device-1"})
            QVERIFY2(!bytes.contains(name), name);
    }

    // Cancelled half-way: the exception reaches the caller, and the chosen name holds what it
    // held before, with no temporary file left beside it.
    void cancelLeavesNothing_data() {
        QTest::addColumn<bool>("fileExisted");
        QTest::newRow("new name") << false;
        QTest::newRow("over an older file") << true;
    }

    void cancelLeavesNothing() {
        QFETCH(bool, fileExisted);
        const QString path = file("cancelled.corvanebackup");
        QFile::remove(path);
        if (fileExisted) {
            // The block ends before the backup starts, so the destructor has flushed and closed
            // the older file by then.
            QFile older(path);
            QVERIFY(older.open(QIODevice::WriteOnly));
            older.write("older backup");
        }
        // Taken after the older file is in place, and compared as a whole because the folder may
        // also hold the backup of the previous test.
        const QStringList before = QDir(file("")).entryList(QDir::Files);

        auto control = std::make_shared<TransferControl>();
        int reports = 0;
        // Captures the shared pointer by reference: a copy inside the callback that the control
        // itself holds would keep the control alive for good.
        control->onProgress = [&](qint64 done, qint64 total) {
            QVERIFY(done <= total);
            if (++reports == 3)
                control->cancel();
        };
        QVERIFY_THROWS_EXCEPTION(CancelledError, runTask(m_backup->create(path, control)));
        // Still three: no progress is reported once the backup has been cancelled.
        QCOMPARE(reports, 3);
        QCOMPARE(QDir(file("")).entryList(QDir::Files), before);
        // With a new name the file is missing and reads as empty; the listing above is what shows
        // that it does not exist.
        QCOMPARE(readFile(path), fileExisted ? QByteArray("older backup") : QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestBackupService)
#include "test_backup_service.moc"
