/*
 * Drives the workspace window as a user would, clicking items by name in a UiHarness, and checks
 * the pages, grid, dialogs and messages that follow. Each test builds its own harness, and
 * startWorkspace() sets the window size and waits for the vault grid before anything is clicked.
 * Width decides the layout: from 700 there is a sidebar, below that a bottom bar, and the entries
 * have different names in each. Changes arrive through the event loop, so results are mostly
 * polled with the QTRY macros, while a plain check stands for something that must already be true.
 * Tests that change data also read the runtime's stores.
 */
#include "features/vaults/vaults_work.h"
#include "tests/ui/ui_harness.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QTcpServer>
#include <QUdpSocket>

using namespace corvane;
using namespace corvane::test;

namespace {

// In the order of the bar: the barHighlight column below is an index into this list.
const QStringList barDestinations = {"barVaults", "barSettings", "barAbout"};

// The navigation stack has finished its transition.
bool stackSettled(const UiHarness& ui) {
    // The stack must exist, as the result of find() is used unchecked. Tests wait for this before
    // clicking on a page that has just been pushed.
    return !ui.find(QStringLiteral("stack"))->property("busy").toBool();
}

// A popup (dialog) is open.
bool isOpen(const UiHarness& ui, const QString& name) {
    // "opened" becomes true only when the enter transition is over and turns false as soon as
    // closing begins. A popup that does not exist counts as not open.
    const QObject* popup = ui.find<QObject>(name);
    return popup && popup->property("opened").toBool();
}
// This is not the opposite of isOpen(): during a transition both are false, because "visible"
// stays true until the popup has gone. A popup that was never created is not closed either, so a
// misspelt name cannot pass.
bool isClosed(const UiHarness& ui, const QString& name) {
    const QObject* popup = ui.find<QObject>(name);
    return popup && !popup->property("visible").toBool();
}

QList<CorvaneVaultInfo> storedVaults(UiHarness& ui) {
    // Asks the runtime's store and not the model, which tells a saved vault from one that is
    // merely shown. The app must have a runtime.
    return runTask(ui.app->runtime()->vaultStore().loadAll());
}

// Turns accessibility on for one test, as a running screen reader does.
struct ActiveAccessibility {
    // The destructor switches accessibility off even when a failed check leaves the test early, so
    // the setting does not reach the next test.
    ActiveAccessibility() { QAccessible::setActive(true); }
    ~ActiveAccessibility() { QAccessible::setActive(false); }
    Q_DISABLE_COPY_MOVE(ActiveAccessibility)
};

// "Pane <name>" for a named pane, as a screen reader finds the page.
QString accessiblePage(QQuickItem* item) {
    QAccessibleInterface* interface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!interface)
        return QStringLiteral("<none>");
    const QString role =
        interface->role() == QAccessible::Pane ? QStringLiteral("Pane") : QStringLiteral("[?]");
    return role + u' ' + interface->text(QAccessible::Name);
}

} // namespace

// Slots ending in _data supply the rows for the slot of the same name, and every row runs with a
// fresh harness, so no row depends on what an earlier one did.
class TestWorkspace : public QObject {
    Q_OBJECT

private:
    // Starts the workspace `width` wide; true once it shows its vault grid.
    static bool startWorkspace(UiHarness& ui, int width, int height = 720) {
        // The size is set before the start, so the workspace comes up in the layout under test and
        // does not switch to it later.
        ui.resize(width, height);
        ui.start();
        return QTest::qWaitFor([&] {
            // Both conditions are needed: the window system may apply the resize late, and the add
            // tile shows that the grid is there.
            return ui.window->width() == width && ui.visibleItem(QStringLiteral("addVaultCard"));
        });
    }

    // A failed check returns only from this helper and not from the test that called it, so it
    // belongs at the end of a test.
    static void verifyNoWarnings(const UiHarness& ui) {
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

private slots:
    void initTestCase() { prepareQuickUi(); }

    // The page shown for a selection, in either layout; the selection outlives a resize.
    void pageFollowsSelectionAndWidth_data() {
        QTest::addColumn<int>("startWidth");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("barHighlight"); // -1: none (or no bar)
        // The rows resize to 700 and to 699, on either side of the change of layout: 700 still has
        // the sidebar, 699 has the bar.
        QTest::newRow("vaults, wide") << 1280 << "sidebarVaults" << 700 << "vaultsPage" << -1;
        QTest::newRow("settings, wide") << 1280 << "sidebarSettings" << 700 << "settingsPage" << -1;
        QTest::newRow("security, wide")
            << 1280 << "sidebarSecurity" << 700 << "securityCenterPage" << -1;
        QTest::newRow("about, wide") << 1280 << "sidebarAbout" << 700 << "aboutPage" << -1;
        QTest::newRow("vaults, narrowed") << 1280 << "sidebarVaults" << 699 << "vaultsPage" << 0;
        QTest::newRow("settings, narrowed")
            << 1280 << "sidebarSettings" << 699 << "settingsPage" << 1;
        // The expected pages follow the position of the entry and not its name. Third place is
        // Security Center in the sidebar and About in the bar, so one turns into the other, here
        // and in the last row.
        QTest::newRow("security, narrowed") << 1280 << "sidebarSecurity" << 699 << "aboutPage" << 2;
        // Fourth place exists only in the sidebar. In the bar it leads to the vaults page, with no
        // destination highlighted.
        QTest::newRow("about, narrowed") << 1280 << "sidebarAbout" << 699 << "vaultsPage" << -1;
        QTest::newRow("bar vaults") << 480 << "barVaults" << 699 << "vaultsPage" << 0;
        QTest::newRow("bar settings") << 480 << "barSettings" << 699 << "settingsPage" << 1;
        QTest::newRow("bar about") << 480 << "barAbout" << 699 << "aboutPage" << 2;
        QTest::newRow("bar about, widened")
            << 480 << "barAbout" << 700 << "securityCenterPage" << -1;
    }

    void pageFollowsSelectionAndWidth() {
        QFETCH(int, startWidth);
        QFETCH(QString, entry);
        QFETCH(int, width);
        QFETCH(QString, page);
        QFETCH(int, barHighlight);
        UiHarness ui(true);
        QVERIFY(startWorkspace(ui, startWidth));
        // The entry is clicked at the starting width, where it exists, and the layout changes only
        // afterwards.
        QVERIFY(ui.click(entry));
        ui.resize(width);
        // The checks below compare against the new width, so the window must have reached it
        // first.
        QTRY_COMPARE(ui.window->width(), width);

        const bool wide = width >= 700;
        QTRY_COMPARE(ui.visibleItem(QStringLiteral("sidebar")) != nullptr, wide);
        QTRY_COMPARE(ui.visibleItem(QStringLiteral("bottomBar")) != nullptr, !wide);
        // Waiting for the expected page comes first; once it shows, the other pages must already
        // be hidden, so they are checked without polling.
        QTRY_VERIFY(ui.visibleItem(page));
        const QStringList pages = {"vaultsPage", "settingsPage", "securityCenterPage", "aboutPage"};
        for (const QString& other : pages) {
            if (other != page)
                QVERIFY2(!ui.visibleItem(other), qPrintable(other));
        }
        // A highlight of -1 equals no index, so that row expects every destination to be
        // unselected. In the wide layout there is no bar to look at.
        if (!wide) {
            for (int i = 0; i < barDestinations.size(); ++i)
                QCOMPARE(ui.find(barDestinations[i])->property("selected").toBool(),
                         i == barHighlight);
        }
        verifyNoWarnings(ui);
    }

    // Columns and tile shape from the grid's own width: window less sidebar and page margins.
    // From a grid 700 wide, as many tiles of at least 240 as fit with their gaps of 18.
    void gridShapeFollowsItsWidth_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("gridWidth");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("aspect");
        // The narrow layout takes 48 from the window for margins (699 - 651); the wide rows take
        // 268 for sidebar and margins (900 - 632).
        QTest::newRow("narrow layout") << 699 << 651 << 2 << 1.15;
        QTest::newRow("wide layout, narrow grid") << 900 << 632 << 2 << 1.15;
        // This row and the next differ by one pixel of grid width: the tile shape changes from
        // 1.15 to 1.55 at 700, while the columns stay at 2.
        QTest::newRow("grid just below 700") << 967 << 699 << 2 << 1.15;
        QTest::newRow("grid exactly 700") << 968 << 700 << 2 << 1.55;
        // Three tiles of 240 with two gaps of 18 need 756, so 755 still gives two columns and the
        // next row gives three.
        QTest::newRow("grid one short of three tiles") << 1023 << 755 << 2 << 1.55;
        QTest::newRow("three tiles of 240") << 1024 << 756 << 3 << 1.55;
        // A fourth column would need 4 * 240 + 3 * 18 = 1014, two more than this grid has.
        QTest::newRow("wide") << 1280 << 1012 << 3 << 1.55;
    }

    void gridShapeFollowsItsWidth() {
        QFETCH(int, windowWidth);
        QFETCH(int, gridWidth);
        QFETCH(int, columns);
        QFETCH(qreal, aspect);
        UiHarness ui(true);
        QVERIFY(startWorkspace(ui, windowWidth));
        QQuickItem* grid = ui.visibleItem(QStringLiteral("vaultGrid"));
        QVERIFY(grid);
        // The view reaches one gap past the last column.
        const int gap = 18;
        // Polled because the grid gets its final width from the layout, which may settle after the
        // tile first appears.
        QTRY_COMPARE(grid->width() - gap, qreal(gridWidth));
        QCOMPARE(grid->property("columns").toInt(), columns);
        QCOMPARE(grid->property("aspect").toReal(), aspect);
        // With no vaults in the store the add tile is the only one, and it has the size of any
        // cell.
        QQuickItem* tile = ui.visibleItem(QStringLiteral("addVaultCard"));
        QCOMPARE(tile->width() / tile->height(), aspect);
        // The width left after the inner gaps is shared equally: 756 less two gaps of 18 is 720,
        // which makes three tiles of 240.
        QCOMPARE(tile->width(), (gridWidth - gap * (columns - 1)) / qreal(columns));
    }

    void identityWithoutVaultsShowsOnlyTheAddTile() {
        UiHarness ui(true);
        // The add tile is visible once this succeeds, so loading has ended and the absence checks
        // below need no wait.
        QVERIFY(startWorkspace(ui, 1280));
        QVERIFY(!ui.visibleItem(QStringLiteral("vaultCard_0")));
        QVERIFY(!ui.visibleItem(QStringLiteral("vaultsLoading")));
        QVERIFY(!ui.visibleItem(QStringLiteral("vaultsError")));
        QCOMPARE(ui.visibleItem(QStringLiteral("syncStatus"))->property("text").toString(),
                 QStringLiteral("Ready"));
        verifyNoWarnings(ui);
    }

    // The name is saved trimmed, inner spaces kept; a blank one keeps the dialog open.
    void addVaultDialog_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enterKey");
        QTest::addColumn<QString>("saved"); // empty: nothing is created
        // Spaces around the name are dropped; the next row has two spaces inside, which must both
        // survive.
        QTest::newRow("trimmed, Save") << "  Work  " << false << "Work";
        QTest::newRow("inner spaces kept, Enter") << " My  Notes " << true << "My  Notes";
        // A name of spaces only is empty after trimming and is refused like an empty one, by the
        // button as well as by the Enter key.
        QTest::newRow("blank, Save") << "   " << false << QString();
        QTest::newRow("empty, Enter") << QString() << true << QString();
    }

    void addVaultDialog() {
        QFETCH(QString, typed);
        QFETCH(bool, enterKey);
        QFETCH(QString, saved);
        UiHarness ui(true);
        QVERIFY(startWorkspace(ui, 1280));
        QVERIFY(ui.click(QStringLiteral("addVaultCard")));
        QTRY_VERIFY(isOpen(ui, QStringLiteral("addVaultDialog")));
        QQuickItem* field = ui.visibleItem(QStringLiteral("vaultNameField"));
        QVERIFY(field);
        // The dialog has to focus the field by itself. The Enter key below goes to the window and
        // so reaches whatever has the focus.
        QTRY_VERIFY(field->hasActiveFocus());
        QVERIFY(ui.type(QStringLiteral("vaultNameField"), typed));
        if (enterKey)
            QTest::keyClick(ui.window, Qt::Key_Return);
        else
            QVERIFY(ui.click(QStringLiteral("addVaultSaveButton")));

        if (saved.isEmpty()) {
            // No wait is needed: "opened" turns false as soon as a dialog starts to close, so a
            // wrongly accepted name would already show.
            QVERIFY(isOpen(ui, QStringLiteral("addVaultDialog")));
            // Neither the model nor the store may hold a vault; checking both catches one that was
            // added to only one of them.
            QCOMPARE(ui.find<VaultsWorkModel>(QStringLiteral("vaultsWorkModel"))->vaults()->count(),
                     0);
            QVERIFY(storedVaults(ui).isEmpty());
            QVERIFY(ui.click(QStringLiteral("addVaultCancelButton")));
            QTRY_VERIFY(isClosed(ui, QStringLiteral("addVaultDialog")));
            // Checked again because leaving through Cancel must not create the vault either.
            QVERIFY(storedVaults(ui).isEmpty());
        } else {
            // The dialog closes and the tile appears independently, so each is waited for on its
            // own.
            QTRY_VERIFY(isClosed(ui, QStringLiteral("addVaultDialog")));
            QTRY_VERIFY(ui.visibleItem(QStringLiteral("vaultCard_0")));
            QCOMPARE(ui.visibleItem(QStringLiteral("vaultCard_0"))->property("name").toString(),
                     saved);
            // The stored name is compared as well as the one on the tile, so trimming for display
            // alone would not pass.
            const auto vaults = storedVaults(ui);
            QCOMPARE(vaults.size(), 1);
            QCOMPARE(vaults.first().name, saved);
            // The add tile stays last.
            QVERIFY(ui.visibleItem(QStringLiteral("addVaultCard")));
        }
        verifyNoWarnings(ui);
    }

    // A vault that arrives in the registry (as through a sync) shows up on its own; its tile
    // opens the vault.
    void vaultSavedElsewhereShowsUpAndOpens() {
        UiHarness ui(true);
        QVERIFY(startWorkspace(ui, 1280));
        // Attached before the vault arrives, so that it watches the insertion and checks the
        // model's signals and indexes. In this mode a violation fails the test.
        QAbstractItemModelTester tester(
            ui.find<VaultsWorkModel>(QStringLiteral("vaultsWorkModel"))->vaults(),
            QAbstractItemModelTester::FailureReportingMode::QtTest);
        CorvaneVaultInfo arrived{QStringLiteral("vault-from-peer"), ui.node.identity.ownerId(),
                                 QStringLiteral("Shared")};
        // Goes straight to the store, past the dialog and the model, so the tile can appear only
        // if the workspace follows the store.
        runTask(ui.app->runtime()->vaultStore().save(arrived));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("vaultCard_0")));
        QCOMPARE(ui.visibleItem(QStringLiteral("vaultCard_0"))->property("name").toString(),
                 QStringLiteral("Shared"));

        QVERIFY(ui.click(QStringLiteral("vaultCard_0")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("cardListPage")));
        // The back button is clicked only when the transition is over, so that the click meets a
        // page at rest.
        QTRY_VERIFY(stackSettled(ui));
        QQuickItem* page = ui.visibleItem(QStringLiteral("cardListPage"));
        // The id shows that the right vault was opened; the title alone would also fit another
        // vault of the same name.
        QCOMPARE(page->property("vaultId").toString(), QStringLiteral("vault-from-peer"));
        QCOMPARE(ui.visibleItem(QStringLiteral("cardListTitle"))->property("text").toString(),
                 QStringLiteral("Shared"));
        QVERIFY(ui.click(QStringLiteral("cardListBackButton")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("vaultCard_0")));
        QTRY_VERIFY(!ui.visibleItem(QStringLiteral("cardListPage")));
        verifyNoWarnings(ui);
    }

    // The header follows the runtime's sync status.
    void syncStatusFollowsTheRuntime() {
        UiHarness ui(true);
        QVERIFY(startWorkspace(ui, 1280));
        QQuickItem* status = ui.visibleItem(QStringLiteral("syncStatus"));
        QCOMPARE(status->property("text").toString(), QStringLiteral("Ready"));
        // A peer sync with nobody listening: syncing, then synced although it failed.
        quint16 closedPort = 0;
        {
            // Port 0 lets the system choose a free port. The probe closes at the end of this
            // block, which leaves a port number with nobody listening on it.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        QStringList seen;
        // Records each text as it changes, because the syncing state may pass too quickly for
        // polling to see it.
        connect(ui.find<VaultsWorkModel>(QStringLiteral("vaultsWorkModel")),
                &VaultsWorkModel::syncStatusChanged, this,
                [&] { seen << status->property("text").toString(); });
        // A non-empty failure proves that the sync really failed, and the status below must read
        // "Synced" all the same.
        QVERIFY(!failureOf([&] {
                     runTask(
                         ui.app->runtime()->syncWithPeer(QStringLiteral("127.0.0.1"), closedPort));
                 }).isEmpty());
        QTRY_COMPARE(status->property("text").toString(), QStringLiteral("Synced"));
        // Looked up in the recorded texts, since the header has moved on by now.
        QVERIFY2(seen.contains(QStringLiteral("Syncing\u2026")), qPrintable(seen.join(',')));
    }

    // "Sync now": the progress dialog while the pass runs, then the outcome.
    void syncNowReportsTheOutcome_data() {
        QTest::addColumn<bool>("disposed");
        QTest::addColumn<QString>("message");
        // With no other device known there is nothing to exchange, and the pass still counts as
        // completed.
        QTest::newRow("no known devices") << false << "Sync completed.";
        QTest::newRow("runtime not active")
            << true << "Sync failed: Corvane runtime is not active.";
    }

    void syncNowReportsTheOutcome() {
        QFETCH(bool, disposed);
        QFETCH(QString, message);
        UiHarness ui(true);
        QVERIFY(startWorkspace(ui, 1280));
        QVERIFY(ui.click(QStringLiteral("sidebarSettings")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("syncNowEntry")));
        // Disposed only after the settings page is up, so the entry can still be clicked and the
        // failure comes from the pass itself.
        if (disposed)
            runTask(ui.app->runtime()->dispose());
        auto* model = ui.find<VaultsWorkModel>(QStringLiteral("vaultsWorkModel"));
        QVERIFY(ui.click(QStringLiteral("syncNowEntry")));
        if (!disposed) {
            // The pass scans first, so the dialog is up meanwhile.
            QVERIFY(model->syncing());
            QTRY_VERIFY(isOpen(ui, QStringLiteral("syncProgressDialog")));
        }
        // The message is awaited first and the flag is then checked at once: syncing() must
        // already be false when the outcome is shown.
        QTRY_COMPARE(ui.message(), message);
        QVERIFY(!model->syncing());
        // isClosed() also needs the dialog object to exist, so this holds only for a dialog that
        // is present and hidden.
        QTRY_VERIFY(isClosed(ui, QStringLiteral("syncProgressDialog")));
        verifyNoWarnings(ui);
    }

    // "Connect Device" starts the LAN server and shows the QR code; when the server cannot
    // start, the failure instead.
    void connectDevice_data() {
        QTest::addColumn<bool>("portTaken");
        QTest::newRow("server starts") << false;
        QTest::newRow("responder port taken") << true;
    }

    void connectDevice() {
        QFETCH(bool, portTaken);
        UiHarness ui(true);
        QVERIFY(startWorkspace(ui, 1280));
        // Declared outside the condition so that the port stays taken until the test ends.
        QUdpSocket blocker;
        if (portTaken)
            QVERIFY(blocker.bind(ui.node.environment.lan.responderAddress, ui.node.responderPort,
                                 QAbstractSocket::DontShareAddress));
        QVERIFY(ui.click(QStringLiteral("sidebarSettings")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("connectDeviceEntry")));
        QVERIFY(ui.click(QStringLiteral("connectDeviceEntry")));
        if (portTaken) {
            // Only the beginning is compared; the text that follows is left open. The message
            // itself is passed along so that a failure shows it.
            QTRY_VERIFY2(ui.message().startsWith("Unable to start synchronization: Unable to bind"),
                         qPrintable(ui.message()));
            // find() also sees hidden objects, so this says that no dialog was created at all and
            // not just that none is showing.
            QVERIFY(!ui.find<QObject>(QStringLiteral("qrDialog")));
        } else {
            QTRY_VERIFY(isOpen(ui, QStringLiteral("qrDialog")));
            // The code is useful to another device only while the server listens, so an open
            // dialog is not enough.
            QVERIFY(ui.app->runtime()->lanServerPort().has_value());
        }
    }

    // The security center is an entry of its own in the narrow layout only; pushed from
    // there, its back control returns to the settings page.
    void settingsEntriesFollowTheLayout_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("entries");
        // The sidebar has its own entry for the security center, so the settings page leaves it
        // out here and lists it only in the narrow layout, where the bar has no place for it.
        QTest::newRow("wide") << 1280
                              << QStringList{"syncNowEntry", "connectDeviceEntry",
                                             "clearDataEntry"};
        QTest::newRow("narrow") << 480
                                << QStringList{"syncNowEntry", "connectDeviceEntry",
                                               "securityCenterEntry", "clearDataEntry"};
    }

    void settingsEntriesFollowTheLayout() {
        QFETCH(int, width);
        QFETCH(QStringList, entries);
        UiHarness ui(true);
        QVERIFY(startWorkspace(ui, width));
        QVERIFY(ui.click(width >= 700 ? QStringLiteral("sidebarSettings")
                                      : QStringLiteral("barSettings")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("settingsPage")));
        QStringList shown;
        // Written in the order the rows use, so the visible names collected from it can be
        // compared with them directly.
        const QStringList all = {"syncNowEntry", "connectDeviceEntry", "securityCenterEntry",
                                 "clearDataEntry"};
        for (const QString& name : all) {
            if (ui.visibleItem(name))
                shown << name;
        }
        QCOMPARE(shown, entries);
        // Top to bottom in that order.
        for (int i = 1; i < shown.size(); ++i)
            QVERIFY(ui.visibleItem(shown[i - 1])->y() < ui.visibleItem(shown[i])->y());
        // The rest follows the pushed security page, which can be reached this way only in the
        // narrow layout.
        if (width >= 700)
            return;

        QVERIFY(ui.click(QStringLiteral("securityCenterEntry")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("securityCenterPage")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("securityCenterBackButton")));
        // Waits for the push to finish before the back button is used.
        QTRY_VERIFY(stackSettled(ui));
        QVERIFY(ui.click(QStringLiteral("securityCenterBackButton")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("settingsPage")));
        QTRY_VERIFY(!ui.visibleItem(QStringLiteral("securityCenterPage")));
        // Opening and leaving a pushed page must not change the selected destination.
        QVERIFY(ui.find(QStringLiteral("barSettings"))->property("selected").toBool());
        verifyNoWarnings(ui);
    }

    // Only the filled button clears; Cancel and a tap outside leave everything in place.
    void clearAllLocalData_data() {
        QTest::addColumn<QString>("answer"); // a button's name, or empty for a tap outside
        QTest::addColumn<bool>("cleared");
        // The rows cover both ways of declining, which have to leave the same state behind.
        QTest::newRow("cancel") << "clearDataCancelButton" << false;
        QTest::newRow("tap outside") << QString() << false;
        QTest::newRow("confirm") << "clearDataConfirmButton" << true;
    }

    void clearAllLocalData() {
        QFETCH(QString, answer);
        QFETCH(bool, cleared);
        UiHarness ui(true);
        QVERIFY(startWorkspace(ui, 1280));
        // Something to lose: without a stored vault, the declining rows could not tell kept data
        // from cleared data.
        runTask(ui.app->runtime()->createVault(QStringLiteral("Personal")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("vaultCard_0")));
        QVERIFY(ui.click(QStringLiteral("sidebarSettings")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("clearDataEntry")));
        QVERIFY(ui.click(QStringLiteral("clearDataEntry")));
        QTRY_VERIFY(isOpen(ui, QStringLiteral("clearDataDialog")));
        // The point (8, 8) lies in the window's corner, away from the dialog, so the click lands
        // outside it.
        if (answer.isEmpty())
            QTest::mouseClick(ui.window, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
        else
            QVERIFY(ui.click(answer));

        // Reads the key anew at each call, so the checks below see the store as it is after the
        // answer.
        const auto rootKey = [&] {
            return runTask(ui.node.secrets->read(QStringLiteral("corvane.root_key")));
        };
        if (cleared) {
            // The welcome page is the sign that clearing is complete, so the key is read only
            // after waiting for it.
            QTRY_VERIFY(ui.visibleItem(QStringLiteral("welcomePage")));
            QVERIFY(!ui.visibleItem(QStringLiteral("vaultsWork")));
            QVERIFY(!rootKey().has_value());
        } else {
            // Waits for the dialog to go before looking, so that the key and the vault are checked
            // after the answer has taken effect. The vaults are counted only in this branch, where
            // the app still has its runtime.
            QTRY_VERIFY(isClosed(ui, QStringLiteral("clearDataDialog")));
            QVERIFY(ui.visibleItem(QStringLiteral("settingsPage")));
            QVERIFY(rootKey().has_value());
            QCOMPARE(storedVaults(ui).size(), 1);
        }
        verifyNoWarnings(ui);
    }

    void aboutPageOpensTheWebsite_data() {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message");
        QTest::newRow("browser opens") << true << QString();
        QTest::newRow("browser fails") << false << "Could not open the link.";
    }

    void aboutPageOpensTheWebsite() {
        QFETCH(bool, opens);
        QFETCH(QString, message);
        UiHarness ui(true);
        // Decides what the harness reports for the attempt to open a link, so the failing row
        // needs no real browser.
        ui.openUrlResult = opens;
        QVERIFY(startWorkspace(ui, 1280));
        QVERIFY(ui.click(QStringLiteral("sidebarAbout")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("aboutPage")));
        // Compared literally, so this line has to change together with the application's version.
        QCOMPARE(ui.visibleItem(QStringLiteral("versionText"))->property("text").toString(),
                 QStringLiteral("Version 1.1.1+16"));
        QVERIFY(ui.click(QStringLiteral("websiteCard")));
        // Comparing the whole list shows that the click asked for this address and asked only
        // once. The request must have been made by the time the click returns.
        QCOMPARE(ui.openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://corvane.app"))});
        // A successful opening stays silent, which is checked at once; the failure message is
        // waited for.
        if (message.isEmpty())
            QVERIFY(!ui.visibleItem(QStringLiteral("snackbarText")));
        else
            QTRY_COMPARE(ui.message(), message);
        verifyNoWarnings(ui);
    }

    // Every section starts collapsed, shows its body after a click on its header and hides it
    // after another.
    void securitySectionsExpandOnClick() {
        UiHarness ui(true);
        // Taller than the default so that the section headers fit into the window without
        // scrolling.
        QVERIFY(startWorkspace(ui, 1280, 1400));
        QVERIFY(ui.click(QStringLiteral("sidebarSecurity")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("securityCenterPage")));
        // The back button belongs to the page pushed in the narrow layout; here the page is
        // reached from the sidebar and has nothing to go back to.
        QVERIFY(!ui.visibleItem(QStringLiteral("securityCenterBackButton")));
        // From the last up, so that a growing section moves none that is still to be clicked.
        for (int n = 6; n >= 1; --n) {
            const QString name = QStringLiteral("securitySection_%1").arg(n);
            QQuickItem* section = ui.visibleItem(name);
            QVERIFY2(section, qPrintable(name));
            QVERIFY(!section->property("expanded").toBool());
            // The height before the first click is the measure for both directions: larger when
            // expanded, the same again when collapsed.
            const qreal collapsed = section->height();
            // A point 30 below the section's top, in the middle of its width. It serves for both
            // clicks, as a section grows downwards and its header stays where it is.
            const QPoint header = section->mapToScene(QPointF(section->width() / 2, 30)).toPoint();
            // A click outside the window would hit nothing, and the wait below would then fail
            // without telling why.
            QVERIFY(ui.window->contentItem()->contains(header));
            QTest::mouseClick(ui.window, Qt::LeftButton, Qt::NoModifier, header);
            QTRY_VERIFY(section->property("expanded").toBool());
            // Polled, since the height may follow the property with a delay.
            QTRY_VERIFY(section->height() > collapsed);
            QTest::mouseClick(ui.window, Qt::LeftButton, Qt::NoModifier, header);
            QTRY_VERIFY(!section->property("expanded").toBool());
            QTRY_COMPARE(section->height(), collapsed);
        }
        verifyNoWarnings(ui);
    }

    // A screen reader names the workspace after the section shown, and a vault's card list after
    // the vault.
    void pagesAreNamed_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("name");
        // The expected name is that of the section shown, whichever layout and entry led to it.
        QTest::newRow("vaults") << 1280 << "sidebarVaults"
                                << "Vaults";
        QTest::newRow("settings") << 1280 << "sidebarSettings"
                                  << "Settings";
        QTest::newRow("security") << 1280 << "sidebarSecurity"
                                  << "Security Center";
        QTest::newRow("about") << 1280 << "sidebarAbout"
                               << "About";
        QTest::newRow("bar settings") << 480 << "barSettings"
                                      << "Settings";
        QTest::newRow("bar about") << 480 << "barAbout"
                                   << "About";
    }
    void pagesAreNamed() {
        QFETCH(int, width);
        QFETCH(QString, entry);
        QFETCH(QString, name);
        // Declared before the harness, so accessibility is on when the window is created and goes
        // off only after the harness is destroyed.
        const ActiveAccessibility accessibility;
        UiHarness ui(true);
        QVERIFY(startWorkspace(ui, width));
        // Created before the entry is clicked, so that there is a tile to open once the test
        // returns to the vaults page.
        runTask(ui.app->runtime()->createVault(QStringLiteral("Travel documents")));
        QVERIFY(ui.click(entry));
        // Polled because the name changes with the section. The prefix shows that the page is
        // exposed with the role of a pane.
        QTRY_COMPARE(accessiblePage(ui.visibleItem(QStringLiteral("vaultsWork"))),
                     QStringLiteral("Pane ") + name);

        // Returns to the vaults through the entry of the same layout: a name from the bar's list
        // means that there is no sidebar to click.
        QVERIFY(ui.click(barDestinations.contains(entry) ? QStringLiteral("barVaults")
                                                         : QStringLiteral("sidebarVaults")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("vaultCard_0")));
        QVERIFY(ui.click(QStringLiteral("vaultCard_0")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("cardListPage")));
        // The card list takes the vault's own name, so a screen reader can tell one vault's page
        // from another's.
        QCOMPARE(accessiblePage(ui.visibleItem(QStringLiteral("cardListPage"))),
                 QStringLiteral("Pane Travel documents"));
        verifyNoWarnings(ui);
    }
};

// The moc output is included below because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestWorkspace)
#include "test_workspace.moc"
