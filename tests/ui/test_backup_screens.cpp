/*
 * Runs the app's window through UiHarness and checks backup, restore, export and the backup
 * reminder as a user meets them. The tests start the app with startWorkspace(), reach controls by
 * object name, and compare what is shown with what was stored in the node's secrets or written to
 * a temporary folder. The reminder tests prepare those secrets before the start, because the
 * running app judges them. DatabaseHold stalls the database so that a backup can be caught while
 * it is under way.
 */
#include "app/settings/device_settings.h"
#include "corvane_crypto/src/vault_store/corvane_vault_store.h"
#include "features/transfer/transfer_model.h"
#include "features/vaults/backup_reminder_model.h"
#include "tests/ui/card_fixture.h"
#include "tests/ui/ui_harness.h"

#include <QDir>
#include <QSemaphore>

#include <SQLiteCpp/Database.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// Reads through a DeviceSettings of its own over the same secrets, so the result is what was
// stored and not what a page currently shows.
BackupSettings storedBackupSettings(const UiHarness& ui) {
    DeviceSettings settings(ui.node.secrets);
    return runTask(settings.backupSettings());
}

// Hidden entries count too, so a leftover temporary file with a leading dot would be noticed.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Looks for a plain QObject, since a dialog is not a QQuickItem. A dialog that cannot be found
// counts as not visible.
bool popupVisible(const UiHarness& ui, const QString& name) {
    QObject* popup = ui.find<QObject>(name);
    return popup && popup->property("visible").toBool();
}

// Holds the database's one worker until released: every query waits behind it.
class DatabaseHold {
public:
    // The function given to read() blocks on the gate and so occupies the worker. It keeps its own
    // share of the semaphore. m_gate has to be declared before m_held, because it is copied while
    // m_held is initialised.
    explicit DatabaseHold(AppDatabase& database)
        : m_gate(std::make_shared<QSemaphore>())
        , m_held(database.read([gate = m_gate](SQLite::Database&) { gate->acquire(); })) {}
    // Frees the worker also when a failed check leaves the test early, before the harness,
    // declared ahead of the hold, is destroyed.
    ~DatabaseHold() { release(); }

    // Opens the gate first and waits for the read afterwards; the other way round the wait would
    // not end. The flag turns a second call, such as the destructor's after an explicit release,
    // into a no-op, as the task has been moved away by then.
    void release() {
        if (m_released)
            return;
        m_released = true;
        m_gate->release();
        runTask(std::move(m_held));
    }

private:
    std::shared_ptr<QSemaphore> m_gate;
    QCoro::Task<> m_held;
    bool m_released = false;
};

} // namespace

// The desktop's backup, restore and export: where they start, the progress dialog and the
// reminder.
class TestBackupScreens : public QObject {
    Q_OBJECT

private:
    // Sizes the window before the app starts, then waits until the width has taken effect and the
    // vaults page shows its add card. Returns false on a timeout, so callers wrap it in QVERIFY.
    static bool startWorkspace(UiHarness& ui, int width, int height = 720) {
        ui.resize(width, height);
        ui.start();
        return QTest::qWaitFor([&] {
            return ui.window->width() == width && ui.visibleItem(QStringLiteral("addVaultCard"));
        });
    }

    // The bar's button is tried only when the sidebar's cannot be clicked, which lets one helper
    // serve the wide and the narrow layout. The reminder switch stands for the page having
    // appeared.
    static bool openSettings(UiHarness& ui) {
        if (!ui.click(QStringLiteral("sidebarSettings")) &&
            !ui.click(QStringLiteral("barSettings")))
            return false;
        return QTest::qWaitFor(
            [&] { return ui.visibleItem(QStringLiteral("backupReminderSwitch")) != nullptr; });
    }

    // A failing check returns from this helper only, so the tests call it as their last step.
    static void verifyNoWarnings(const UiHarness& ui) {
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

private slots:
    void initTestCase() { prepareQuickUi(); }

    // The entries are on the settings page in either layout; "Back up…" proposes today's name,
    // the switch stores the setting.
    void settingsOfferBackupAndRestore_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 480;
    }

    void settingsOfferBackupAndRestore() {
        QFETCH(int, width);
        UiHarness ui(true);
        QVERIFY(startWorkspace(ui, width, 1600));
        QVERIFY(openSettings(ui));
        QVERIFY(ui.visibleItem(QStringLiteral("backupEntry")));
        QVERIFY(ui.visibleItem(QStringLiteral("restoreEntry")));
        QQuickItem* toggle = ui.visibleItem(QStringLiteral("backupReminderSwitch"));
        QTRY_VERIFY(toggle->property("checked").toBool());

        QVERIFY(ui.click(QStringLiteral("backupReminderSwitch")));
        // Asks the store first: the switch may flip at once, while the setting is written a little
        // later.
        QTRY_VERIFY(!storedBackupSettings(ui).reminder);
        QVERIFY(!toggle->property("checked").toBool());

        QVERIFY(ui.click(QStringLiteral("backupEntry")));
        QTRY_VERIFY(popupVisible(ui, QStringLiteral("backupFileDialog")));
        QObject* dialog = ui.find<QObject>(QStringLiteral("backupFileDialog"));
        QCOMPARE(dialog->property("selectedFile").toUrl().fileName(),
                 TransferModel::backupFileName(QDate::currentDate()));
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!popupVisible(ui, QStringLiteral("backupFileDialog")));

        QVERIFY(ui.click(QStringLiteral("restoreEntry")));
        QTRY_VERIFY(popupVisible(ui, QStringLiteral("restoreFileDialog")));
        QMetaObject::invokeMethod(ui.find<QObject>(QStringLiteral("restoreFileDialog")), "close");
        verifyNoWarnings(ui);
    }

    // A backup that takes a while shows its progress; Cancel ends it with no file left.
    void progressDialogCancels() {
        UiHarness ui(true);
        QVERIFY(startWorkspace(ui, 1280));
        CardFixture cards(*ui.app->runtime());
        cards.save(QStringLiteral("Lisbon\nFlights on May 3."));
        QTemporaryDir folder;
        auto* transfer = ui.find<TransferModel>(QStringLiteral("workTransferModel"));
        QVERIFY(transfer);

        // The card is saved before this point because saving needs the database too. From here on
        // the backup's queries wait, which keeps the progress dialog open long enough to be
        // clicked.
        DatabaseHold hold(*ui.node.environment.database);
        transfer->backUp(QUrl::fromLocalFile(folder.filePath(QStringLiteral("b.corvanebackup"))));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("transferCancelButton")));
        QVERIFY(ui.visibleItem(QStringLiteral("transferProgressBar")));
        QVERIFY(ui.click(QStringLiteral("transferCancelButton")));
        QTRY_VERIFY(transfer->cancelling());
        // Cancelling has been seen as requested while the backup was still stuck; now the worker
        // must go on so that the backup can notice it and finish.
        hold.release();

        QTRY_COMPARE_WITH_TIMEOUT(ui.message(), QStringLiteral("Backup cancelled."), 20'000);
        QTRY_VERIFY(!ui.visibleItem(QStringLiteral("transferProgressDialog")));
        QCOMPARE(entriesOf(folder.path()), QStringList());
        verifyNoWarnings(ui);
    }

    // The export button asks for a folder; one that holds files is written to only after a yes.
    void exportAsksBeforeAFolderWithFiles() {
        UiHarness ui(true);
        QVERIFY(startWorkspace(ui, 1280));
        CardFixture cards(*ui.app->runtime());
        cards.save(QStringLiteral("Lisbon\nFlights on May 3."));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("vaultCard_0")));
        QVERIFY(ui.click(QStringLiteral("vaultCard_0")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("cardTile_0")));

        QVERIFY(ui.click(QStringLiteral("cardListExportButton")));
        QTRY_VERIFY(popupVisible(ui, QStringLiteral("exportFolderDialog")));
        QMetaObject::invokeMethod(ui.find<QObject>(QStringLiteral("exportFolderDialog")), "close");
        QTRY_VERIFY(!popupVisible(ui, QStringLiteral("exportFolderDialog")));

        // What the folder dialog hands over.
        QTemporaryDir folder;
        QFile existing(folder.filePath(QStringLiteral("mine.txt")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        QQuickItem* page = ui.visibleItem(QStringLiteral("cardListPage"));
        const QVariant url = QUrl::fromLocalFile(folder.path());
        // Calls the page's function directly with a folder, so no file dialog has to be operated.
        // The argument is wrapped in a QVariant, the type QML functions take.
        QMetaObject::invokeMethod(page, "exportInto", Q_ARG(QVariant, url));
        QTRY_VERIFY_WITH_TIMEOUT(ui.visibleItem(QStringLiteral("exportNotEmptyCancelButton")),
                                 20'000);
        QVERIFY(ui.click(QStringLiteral("exportNotEmptyCancelButton")));
        QTRY_VERIFY(!ui.visibleItem(QStringLiteral("exportNotEmptyDialog")));
        // After the no, the folder holds exactly what it held before.
        QCOMPARE(entriesOf(folder.path()), QStringList{QStringLiteral("mine.txt")});

        QMetaObject::invokeMethod(page, "exportInto", Q_ARG(QVariant, url));
        QTRY_VERIFY_WITH_TIMEOUT(ui.visibleItem(QStringLiteral("exportNotEmptyConfirmButton")),
                                 20'000);
        QVERIFY(ui.click(QStringLiteral("exportNotEmptyConfirmButton")));
        QTRY_COMPARE(ui.message(), QStringLiteral("Exported 1 card to ") +
                                       QDir::toNativeSeparators(folder.path()) + u'.');
        // mine.txt is one entry, so more than one means the export added something beside it.
        QVERIFY(entriesOf(folder.path()).size() > 1);
        verifyNoWarnings(ui);
    }

    // A device with new vaults and no backup is not reminded yet: its interval starts.
    void freshDeviceStartsTheInterval() {
        UiHarness ui(true);
        runTask(ui.node.secrets->remove(DeviceSettings::key()));
        CorvaneVaultStore vaults(ui.node.secrets);
        runTask(vaults.create(QStringLiteral("Personal"), ui.node.identity.ownerId()));
        // Taken after the preparation and before the start: a reminderShown at or after it can
        // only come from this run.
        const Instant before = nowUtc();
        QVERIFY(startWorkspace(ui, 1280));
        QTRY_VERIFY(storedBackupSettings(ui).reminderShown.has_value());
        QVERIFY(*storedBackupSettings(ui).reminderShown >= before);
        // Checked after the date has been stored. Earlier the reminder could be absent merely
        // because nothing had been judged yet.
        QVERIFY(!ui.visibleItem(QStringLiteral("backupReminder")));
    }

    // No backup or sync for the interval: the vaults page says so and records it, so that it
    // waits for the next interval; "Back up…" opens the save dialog, the close button hides it.
    void reminderShowsOnce() {
        UiHarness ui(true);
        DeviceSettings settings(ui.node.secrets);
        runTask(ui.node.secrets->remove(DeviceSettings::key()));
        // 40 days is beyond the 30-day interval. The old settings are cleared first, so that this
        // date is what the app finds at its start.
        runTask(settings.setLastBackup(nowUtc() - std::chrono::days(40)));
        CorvaneVaultStore vaults(ui.node.secrets);
        runTask(vaults.create(QStringLiteral("Personal"), ui.node.identity.ownerId()));
        const Instant before = nowUtc();
        QVERIFY(startWorkspace(ui, 1280));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("backupReminder")));
        QCOMPARE(ui.visibleItem(QStringLiteral("backupReminderText"))->property("text").toString(),
                 BackupReminderModel::text());
        const auto shown = storedBackupSettings(ui).reminderShown;
        // Showing the reminder must itself store the time; the optional is tested before it is
        // read.
        QVERIFY(shown && *shown >= before);

        // "Back up…" opens the save dialog.
        QVERIFY(ui.click(QStringLiteral("backupReminderAction")));
        QTRY_VERIFY(popupVisible(ui, QStringLiteral("backupFileDialog")));
        QMetaObject::invokeMethod(ui.find<QObject>(QStringLiteral("backupFileDialog")), "close");
        QTRY_VERIFY(!popupVisible(ui, QStringLiteral("backupFileDialog")));

        QVERIFY(ui.click(QStringLiteral("backupReminderDismiss")));
        QTRY_VERIFY(!ui.visibleItem(QStringLiteral("backupReminder")));
        verifyNoWarnings(ui);
    }
};

QTEST_MAIN(TestBackupScreens)
#include "test_backup_screens.moc"
