/*
 * Runs backups, restores and exports through TransferModel, using applications built on test nodes
 * and files in temporary folders. A Home holds one device; a test hands its AppModel to a
 * TransferModel, starts an operation and usually lets finish() run the event loop until it ends,
 * then compares the message, the state and what is on disk. The message spy must be attached
 * before the operation starts, because finish() reads the last message it recorded. The final two
 * tests only check static functions that compute estimates and texts, and need no Home.
 */
#include "app/settings/device_settings.h"
#include "features/transfer/transfer_model.h"
#include "tests/app/runtime_node.h"
#include "tests/ui/card_fixture.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// One device's application over a test home, its workspace open.
struct Home {
    // The host number tells devices apart while the owner phrase stays the same, so Home(1) and
    // Home(2) are two devices of one owner.
    explicit Home(int host)
        : node(host, ownerPhrase, QStringLiteral("Test desktop")) {
        app = std::make_unique<AppModel>(
            node.environment, AppModel::SecretStoreFactory{},
            [] { return AppLifecycleState::paused; }, DesktopServices{});
        // runtime() may be used only after this has completed.
        runTask(app->start());
    }
    // Disposes the runtime while the node and the app still exist. The check covers an app that
    // has no runtime.
    ~Home() {
        if (app->runtime())
            runTask(app->runtime()->dispose());
    }

    // Dereferences without a check, so the app must have started with an identity.
    CorvaneRuntime& runtime() const { return *app->runtime(); }

    // Declared before app, which is built from its environment: members are destroyed in reverse
    // order, so the app goes first.
    RuntimeNode node;
    std::unique_ptr<AppModel> app;
};

// A vault with two cards, one of them with an attachment.
void addCards(CorvaneRuntime& runtime) {
    // Two saves and one attachment: the tests below count on exactly 2 revisions, 2 cards and 1
    // attachment.
    CardFixture cards(runtime);
    cards.save(QStringLiteral("Lisbon\nFlights on May 3."),
               {{QStringLiteral("ticket.pdf"), QStringLiteral("application/pdf"),
                 QByteArray(40000, 'p')}});
    cards.save(QStringLiteral("Wi-Fi\nThe password is on the router."));
}

// Waits for the running transfer's end; its message.
QString finish(TransferModel& model, QSignalSpy& messages) {
    // Returns a text on timeout instead of failing here, so the caller's comparison shows it. An
    // operation that has not yet set running() looks finished to this wait.
    if (!QTest::qWaitFor([&] { return !model.running(); }, 20000))
        return QStringLiteral("still running");
    // Each spy entry is the argument list of one emission, and the text is its first argument.
    // Without any message the result is an empty string.
    return messages.isEmpty() ? QString() : messages.last().first().toString();
}

QStringList entriesOf(const QString& folder) {
    // Hidden entries are included so that a leftover temporary file would show up as well.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class TestTransfer : public QObject {
    Q_OBJECT

private slots:
    void backupThenRestoreTellTheCounts() {
        QTemporaryDir folder;
        const QString file = folder.filePath(TransferModel::backupFileName(QDate(2026, 12, 17)));
        QCOMPARE(QFileInfo(file).fileName(),
                 QStringLiteral("Corvane backup 2026-12-17.corvanebackup"));
        {
            // The inner scope tears down the first device before the second one restores, so the
            // file is all that passes between them.
            Home home(1);
            addCards(home.runtime());
            TransferModel model;
            model.setApp(home.app.get());
            QSignalSpy messages(&model, &TransferModel::message);
            QSignalSpy saved(&model, &TransferModel::backupSaved);
            // Taken before the backup starts, as the lower bound for the recorded time.
            const Instant before = nowUtc();
            model.backUp(QUrl::fromLocalFile(file));
            // Checked without waiting: backUp() has to be running when it returns, and finish()
            // relies on that.
            QVERIFY(model.running());
            const QString text = finish(model, messages);
            // The size depends on the file's contents, so only its form is checked: "41.2 KB"
            // matches, "41.25 KB" does not.
            QVERIFY2(QRegularExpression(
                         QStringLiteral("^Backup saved: 1 vault, 2 revisions, 1 attachment "
                                        "\\(\\d+(\\.\\d)? (B|KB|MB)\\)\\.$"))
                         .match(text)
                         .hasMatch(),
                     qPrintable(text));
            QCOMPARE(model.state(), TransferModel::Done);
            QCOMPARE(saved.count(), 1);
            QVERIFY(QFileInfo::exists(file));
            // The reminder learns of it.
            DeviceSettings settings(home.node.secrets);
            // Read back through the node's secrets and not from the model, so this proves that the
            // time was really stored.
            const auto recorded = runTask(settings.backupSettings()).lastBackup;
            QVERIFY(recorded && *recorded >= before && *recorded <= nowUtc());
        }

        // Another device of the owner takes it all, then nothing more.
        Home other(2);
        TransferModel model;
        model.setApp(other.app.get());
        QSignalSpy messages(&model, &TransferModel::message);
        model.restore(QUrl::fromLocalFile(file));
        QCOMPARE(finish(model, messages),
                 QStringLiteral("Restored 1 vault, 2 revisions, 1 attachment."));
        const QList<CorvaneVaultInfo> vaults = runTask(other.runtime().vaultStore().loadAll());
        QCOMPARE(vaults.size(), 1);
        QCOMPARE(vaults.first().name, QStringLiteral("Personal"));
        // The same file a second time. finish() takes the last message, so the one from the first
        // restore does not get in the way.
        model.restore(QUrl::fromLocalFile(file));
        QCOMPARE(finish(model, messages),
                 QStringLiteral(
                     "Nothing to restore: this device already holds everything the backup has."));
    }

    void cancelledBackupLeavesNoFile() {
        Home home(1);
        addCards(home.runtime());
        QTemporaryDir folder;
        TransferModel model;
        model.setApp(home.app.get());
        QSignalSpy messages(&model, &TransferModel::message);
        QSignalSpy saved(&model, &TransferModel::backupSaved);
        // Cancelled as soon as the first bytes are written.
        connect(&model, &TransferModel::progressChanged, &model, [&] {
            // Waiting for written bytes makes sure the cancellation meets a backup that is under
            // way and not one that has yet to touch the folder.
            if (model.bytesDone() > 0)
                model.cancel();
        });
        model.backUp(QUrl::fromLocalFile(folder.filePath(QStringLiteral("b.corvanebackup"))));
        QCOMPARE(finish(model, messages), QStringLiteral("Backup cancelled."));
        QCOMPARE(model.state(), TransferModel::Cancelled);
        // A cancelled backup must leave no trace in three places: no backupSaved signal, no entry
        // in the folder, no recorded time.
        QCOMPARE(saved.count(), 0);
        QCOMPARE(entriesOf(folder.path()), QStringList());
        DeviceSettings settings(home.node.secrets);
        QVERIFY(!runTask(settings.backupSettings()).lastBackup);
    }

    // The page that made the model goes away mid-way: the work stops, nothing is left behind.
    void droppedModelStopsItsTransfer() {
        Home home(1);
        addCards(home.runtime());
        QTemporaryDir folder;
        auto model = std::make_unique<TransferModel>();
        model->setApp(home.app.get());
        // The raw pointer is both sender and context, so the connection ends with the model.
        TransferModel* raw = model.get();
        // Deleted at once, from inside its own signal, as the page's items are.
        connect(raw, &TransferModel::progressChanged, raw, [&] {
            // reset() clears the pointer before it deletes the model, so a signal emitted during
            // destruction finds null here and does nothing.
            if (model && model->bytesDone() > 0)
                model.reset();
        });
        model->backUp(QUrl::fromLocalFile(folder.filePath(QStringLiteral("b.corvanebackup"))));
        // There is no model left to ask for its state, so the test first waits for the deletion
        // and then polls the folder until the work has cleaned up.
        QTRY_VERIFY_WITH_TIMEOUT(!model, 20'000);
        QTRY_COMPARE_WITH_TIMEOUT(entriesOf(folder.path()), QStringList(), 20'000);
    }

    void failuresNameTheReason() {
        Home home(1);
        QTemporaryDir folder;
        QFile notABackup(folder.filePath(QStringLiteral("notes.txt")));
        QVERIFY(notABackup.open(QIODevice::WriteOnly));
        notABackup.write(QByteArray(200, 'x'));
        // Closing flushes the content, so that restore() reads all 200 bytes.
        notABackup.close();
        TransferModel model;
        model.setApp(home.app.get());
        QSignalSpy messages(&model, &TransferModel::message);
        model.restore(QUrl::fromLocalFile(notABackup.fileName()));
        QCOMPARE(finish(model, messages),
                 QStringLiteral("Restore failed: This file is not a Corvane backup."));
        QCOMPARE(model.state(), TransferModel::Failed);
    }

    void exportAsksBeforeAFolderWithFiles() {
        Home home(1);
        addCards(home.runtime());
        const QString vaultId = runTask(home.runtime().vaultStore().loadAll()).first().vaultId;
        QTemporaryDir folder;
        QFile existing(folder.filePath(QStringLiteral("mine.txt")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        // An empty file is enough for the folder to count as not empty.
        existing.close();
        TransferModel model;
        model.setApp(home.app.get());
        QSignalSpy messages(&model, &TransferModel::message);
        QSignalSpy asked(&model, &TransferModel::folderNotEmpty);
        const QUrl url = QUrl::fromLocalFile(folder.path());
        // With false the model asks before writing into a folder that has entries; the call with
        // true below is the answer to go ahead.
        model.exportVault(vaultId, url, false);
        // The folder is looked at on the worker pool, which a sanitizer build on a loaded
        // machine can keep busy for seconds; a quick look asks before exportVault returns.
        QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, 20'000);
        QCOMPARE(asked.first().at(0).toString(), vaultId);
        QCOMPARE(asked.first().at(1).toUrl(), url);
        // Asking starts no transfer: the model stays idle and the folder is unchanged.
        QCOMPARE(model.state(), TransferModel::Idle);
        QCOMPARE(entriesOf(folder.path()), QStringList{QStringLiteral("mine.txt")});

        model.exportVault(vaultId, url, true);
        // The export may begin only after exportVault() has returned. Without this wait finish()
        // could find nothing running and return an empty text.
        QTRY_VERIFY_WITH_TIMEOUT(model.running() || !messages.isEmpty(), 20'000);
        QCOMPARE(finish(model, messages), QStringLiteral("Exported 2 cards to ") +
                                              QDir::toNativeSeparators(folder.path()) + u'.');
        // The file that was there counts as one entry, so the export must have added at least
        // another.
        QVERIFY(entriesOf(folder.path()).size() > 1);

        // An empty folder is written to without a question.
        QTemporaryDir empty;
        model.exportVault(vaultId, QUrl::fromLocalFile(empty.path()), false);
        // The second message belongs to this export, the first to the one before. Waiting for the
        // count avoids reading the old text.
        QTRY_VERIFY_WITH_TIMEOUT(messages.size() == 2, 20'000);
        QCOMPARE(asked.count(), 1);
        QVERIFY(messages.last().first().toString().startsWith(QStringLiteral("Exported 2 cards")));
    }

    void estimateFollowsTheRate_data() {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("text");
        // The first three rows have no usable rate or no known total, and expect an empty text
        // instead of a guess.
        QTest::newRow("too early") << qint64(500) << qint64(1000) << qint64(1999) << "";
        QTest::newRow("nothing done") << qint64(0) << qint64(1000) << qint64(5000) << "";
        QTest::newRow("total unknown") << qint64(10) << qint64(0) << qint64(5000) << "";
        // 500 bytes took 4 s, so the remaining 500 take another 4 s.
        QTest::newRow("half way") << qint64(500) << qint64(1000) << qint64(4000)
                                  << "About 4 s left";
        // The last byte would need about 4 ms; the text still says 1 s and not 0.
        QTest::newRow("almost done")
            << qint64(999) << qint64(1000) << qint64(4000) << "About 1 s left";
        QTest::newRow("done") << qint64(1000) << qint64(1000) << qint64(4000) << "";
        // 100 bytes in 20 s leave 900 bytes, which is 180 s and is shown as 3 minutes.
        QTest::newRow("minutes") << qint64(100) << qint64(1000) << qint64(20000)
                                 << "About 3 min left";
    }

    void estimateFollowsTheRate() {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, text);
        QCOMPARE(TransferModel::timeLeftTextOf(TransferModel::secondsLeft(done, total, elapsedMs)),
                 text);
    }

    void restoredTextNamesWhatDidNotRead() {
        RestoreResult result;
        // The first three numbers are the vaults, revisions and attachments of the text; the
        // fourth does not appear in it.
        result.added = {2, 40, 3, 1000};
        result.unreadable = 5;
        QCOMPARE(TransferModel::restoredText(result),
                 QStringLiteral("Restored 2 vaults, 40 revisions, 3 attachments. 5 records could "
                                "not be read."));
        // Zero takes the plural and one the singular, in the counts as well as in the sentence
        // about unreadable records.
        result.added = {0, 1, 0, 10};
        result.unreadable = 1;
        QCOMPARE(TransferModel::restoredText(result),
                 QStringLiteral("Restored 0 vaults, 1 revision, 0 attachments. 1 record could "
                                "not be read."));
    }
};

// Needed in this file because the Q_OBJECT class is declared here and not in a header.
QTEST_MAIN(TestTransfer)
#include "test_transfer.moc"
