/*
 * Drives the settings page's verified-only switch and its list of devices through a real window,
 * and compares what the page shows with what the secret store and the runtime's device store hold.
 * A test first puts its starting state into a store, then starts the workspace, opens the settings
 * and acts by click, key press or runtime signal. Screen updates arrive through the event loop, so
 * results are mostly awaited with QTRY_* rather than read at once. The stored setting is read back
 * past the view-model, so a switch that only looks changed does not pass.
 */
#include "app/settings/device_settings.h"
#include "features/settings/device_trust_model.h"
#include "tests/ui/ui_harness.h"

#include <QAbstractItemModelTester>

using namespace corvane;
using namespace corvane::test;

namespace {

// The setting as stored, read through settings of its own.
bool storedVerifiedOnly(const UiHarness& ui) {
    // A fresh object on the same secret store: the answer comes from what was written there, not
    // from state held by the settings object the running app uses.
    DeviceSettings settings(ui.node.secrets);
    return runTask(settings.verifiedOnly());
}

// The rows of the devices list as "<name>: <state>".
QStringList shownDevices(const UiHarness& ui) {
    QStringList rows;
    // Rows are looked up by index until one is not found, so the result keeps the order on screen.
    // A gap ends the list: with rows 0 and 2 visible but not 1, only row 0 would be returned.
    for (int i = 0;; ++i) {
        QQuickItem* row = ui.visibleItem(QStringLiteral("deviceRow_%1").arg(i));
        if (!row)
            return rows;
        rows << row->property("name").toString() + QStringLiteral(": ") +
                    row->property("stateText").toString();
    }
}

} // namespace

// Qt Test runs the private slots, and a slot whose name ends in _data supplies the rows for the
// test of the same name. The static helpers stand outside the slots section so that they are not
// run as tests. Each test builds its own UiHarness and fills its stores itself, so no test relies
// on another having run before it.
class TestDeviceTrust : public QObject {
    Q_OBJECT

private:
    // Starts the workspace `width` wide, tall enough to show the devices; true once the vaults
    // page shows.
    static bool startWorkspace(UiHarness& ui, int width) {
        // The size is set before the start, so the first layout is already the one under test. The
        // wait below still checks the width, because a window system may apply a resize later, and
        // a click before that would meet the other layout.
        ui.resize(width, 1000);
        ui.start();
        return QTest::qWaitFor([&] {
            return ui.window->width() == width && ui.visibleItem(QStringLiteral("addVaultCard"));
        });
    }

    static bool openSettings(UiHarness& ui) {
        // The settings are reached by a different control depending on the layout. The second
        // click is tried only if the first control could not be clicked, so at most one of them
        // takes effect; if both fail, the result is false without waiting.
        if (!ui.click(QStringLiteral("sidebarSettings")) &&
            !ui.click(QStringLiteral("barSettings")))
            return false;
        return QTest::qWaitFor(
            [&] { return ui.visibleItem(QStringLiteral("verifiedOnlySwitch")) != nullptr; });
    }

    // Scrolls the settings page to its end, where the devices are, as a user would.
    static void scrollToDevices(UiHarness& ui) {
        QQuickItem* page = ui.visibleItem(QStringLiteral("settingsPage"));
        QVERIFY(page);
        // The furthest the page can scroll. Content 1400 high in a page 1000 high gives 400;
        // content 800 high gives -200, which the max below turns into 0 so that a short page stays
        // at its top.
        const qreal end = page->property("contentHeight").toReal() - page->height();
        page->setProperty("contentY", std::max<qreal>(0, end));
    }

    static void verifyNoWarnings(const UiHarness& ui) {
        // A failed QVERIFY2 returns from this helper only, not from the test that called it, so
        // the tests call it as their last step.
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

private slots:
    void initTestCase() { prepareQuickUi(); }

    // The switch shows the stored value when the page shows; a click or a key stores the other.
    void switchStoresTheSetting_data() {
        QTest::addColumn<bool>("stored");
        // Real Qt::Key values are positive, so 0 and -1 are free to mark the two mouse cases.
        QTest::addColumn<int>("key"); // 0: a click on the switch, -1: on the card's text
        QTest::addColumn<int>("width");
        QTest::newRow("off, click, wide") << false << 0 << 1280;
        QTest::newRow("on, click, narrow") << true << 0 << 480;
        QTest::newRow("off, space") << false << int(Qt::Key_Space) << 1280;
        QTest::newRow("on, return") << true << int(Qt::Key_Return) << 480;
        QTest::newRow("off, click on the card") << false << -1 << 480;
    }

    void switchStoresTheSetting() {
        QFETCH(bool, stored);
        QFETCH(int, key);
        QFETCH(int, width);
        UiHarness ui(true);
        DeviceSettings settings(ui.node.secrets);
        // Stored before the workspace starts, so that the app finds the value when it loads.
        // Written later, it would bypass the view-model and the switch could keep showing the old
        // state.
        runTask(settings.setVerifiedOnly(stored));
        QVERIFY(startWorkspace(ui, width));
        QVERIFY(openSettings(ui));
        QQuickItem* toggle = ui.visibleItem(QStringLiteral("verifiedOnlySwitch"));
        // The switch must have settled on the stored value before it is used: the input flips
        // whatever is there, and a late load could overwrite the result.
        QTRY_COMPARE(toggle->property("checked").toBool(), stored);

        if (key == 0) {
            QVERIFY(ui.click(QStringLiteral("verifiedOnlySwitch")));
        } else if (key < 0) {
            QQuickItem* entry = ui.visibleItem(QStringLiteral("verifiedOnlyEntry"));
            // A point 120 from the card's left edge at half its height, away from the switch
            // itself, turned into the scene coordinates that mouseClick takes. It shows that the
            // card as a whole reacts.
            const QPointF text = entry->mapToScene(QPointF(120, entry->height() / 2));
            QTest::mouseClick(ui.window, Qt::LeftButton, Qt::NoModifier, text.toPoint());
        } else {
            toggle->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(ui.window, Qt::Key(key));
        }
        // The store is awaited first and the switch is then compared without waiting, so the
        // switch must show the new value by the time it is stored. For the row "on, return",
        // stored is true and both must end as false.
        QTRY_COMPARE(storedVerifiedOnly(ui), !stored);
        QCOMPARE(toggle->property("checked").toBool(), !stored);
        QVERIFY(ui.message().isEmpty());
        verifyNoWarnings(ui);
    }

    // Never set, the switch shows on, as the runtime takes it, and says so; nothing is stored
    // until the owner turns it off.
    void verifiedOnlyIsOnByDefault() {
        UiHarness ui(true);
        QVERIFY(startWorkspace(ui, 480));
        // Looked up before the settings page is opened: the default has to hold in the model
        // itself, not only once the switch is on screen.
        auto* trust = ui.find<DeviceTrustModel>(QStringLiteral("deviceTrustModel"));
        QVERIFY(trust->verifiedOnly());
        QVERIFY(openSettings(ui));
        QQuickItem* toggle = ui.visibleItem(QStringLiteral("verifiedOnlySwitch"));
        QVERIFY(toggle->property("checked").toBool());
        QQuickItem* help = ui.visibleItem(QStringLiteral("verifiedOnlyHelp"));
        QVERIFY(help);
        QVERIFY2(help->property("text").toString().startsWith(QStringLiteral("On by default")),
                 qPrintable(help->property("text").toString()));
        // Gives a late load time to arrive; the second check then catches a switch that starts on
        // and drops to off afterwards.
        QTest::qWait(50);
        QVERIFY(toggle->property("checked").toBool());
        // The raw text is searched because storedVerifiedOnly() cannot tell the cases apart: it
        // gives true both for a stored "on" and for a setting that is absent.
        QVERIFY(!runTask(ui.node.secrets->read(DeviceSettings::key()))->contains("verifiedOnly"));

        QVERIFY(ui.click(QStringLiteral("verifiedOnlySwitch")));
        QTRY_VERIFY(!storedVerifiedOnly(ui));
        QVERIFY(!toggle->property("checked").toBool());
        verifyNoWarnings(ui);
    }

    // Settings that do not read are shown as the stricter answer, with the failure; turning
    // the switch off then stores readable settings.
    void unreadableSettingsShowAsOn() {
        UiHarness ui(true);
        // Text that does not parse as JSON, put under the settings' own key before the start, so
        // that the app's first read already fails.
        runTask(ui.node.secrets->write(DeviceSettings::key(), QStringLiteral("not json")));
        QVERIFY(startWorkspace(ui, 1280));
        QVERIFY(openSettings(ui));
        QTRY_COMPARE(ui.message(),
                     QStringLiteral("Unable to read the settings: Invalid settings data"));
        QQuickItem* toggle = ui.visibleItem(QStringLiteral("verifiedOnlySwitch"));
        QVERIFY(toggle->property("checked").toBool());
        QVERIFY(ui.click(QStringLiteral("verifiedOnlySwitch")));
        QTRY_VERIFY(!toggle->property("checked").toBool());
        // Reading back through fresh settings also shows that the broken text was replaced, since
        // a value of false can only come from settings that were stored.
        QTRY_VERIFY(!storedVerifiedOnly(ui));
        verifyNoWarnings(ui);
    }

    // The list shows the stored devices, newest first, and follows the runtime's changes.
    void devicesListFollowsTheStore_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 480;
    }

    void devicesListFollowsTheStore() {
        QFETCH(int, width);
        UiHarness ui(true);
        QVERIFY(startWorkspace(ui, width));
        QVERIFY(openSettings(ui));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("devicesEmpty")));
        QCOMPARE(shownDevices(ui), QStringList());
        // Attached while the list is still empty, so it watches the insertions that follow and
        // reports a break of the model rules, such as a wrong row count, as a test failure. It is
        // declared after the harness and so is destroyed before the model it watches.
        QAbstractItemModelTester tester(
            ui.find<DeviceTrustModel>(QStringLiteral("deviceTrustModel"))->devices(),
            QAbstractItemModelTester::FailureReportingMode::QtTest);

        const auto runtime = ui.app->runtime();
        runTask(runtime->seenDevices().record(QStringLiteral("laptop-id"), QStringLiteral("Laptop"),
                                              true));
        // The test raises the signal itself, and only after the record has finished, so that a
        // reread started by the signal already finds the device.
        emit runtime->seenDevicesChanged();
        QTRY_COMPARE(shownDevices(ui), QStringList{QStringLiteral("Laptop: Verified")});
        QVERIFY(!ui.visibleItem(QStringLiteral("devicesEmpty")));

        // A later sighting lists first.
        QTest::qWait(2);
        // The wait before this lets the clock move on. The list is ordered by time, and two
        // sightings at the same moment would leave the order of the two rows open.
        runTask(runtime->seenDevices().record(QStringLiteral("phone-id"),
                                              QStringLiteral("Old phone"), false));
        emit runtime->seenDevicesChanged();
        QTRY_COMPARE(shownDevices(ui), (QStringList{QStringLiteral("Old phone: First version"),
                                                    QStringLiteral("Laptop: Verified")}));
        // The laptop was row 0 until the phone was listed above it, so its flags are now read from
        // row 1 and the phone's from row 0.
        QQuickItem* row = ui.visibleItem(QStringLiteral("deviceRow_1"));
        QVERIFY(row->property("verified").toBool());
        QVERIFY2(row->property("lastSeenText").toString().startsWith(QStringLiteral("Last seen ")),
                 qPrintable(row->property("lastSeenText").toString()));
        QVERIFY(!ui.visibleItem(QStringLiteral("deviceRow_0"))->property("verified").toBool());
        verifyNoWarnings(ui);
    }

    // A refused device shows where and when it last tried, with a button that allows it;
    // allowing it can be taken back, and a verified device has no button.
    void refusedDeviceCanBeAllowed_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 480;
    }

    void refusedDeviceCanBeAllowed() {
        QFETCH(int, width);
        UiHarness ui(true);
        QVERIFY(startWorkspace(ui, width));
        const auto runtime = ui.app->runtime();
        runTask(runtime->seenDevices().record(QStringLiteral("laptop-id"), QStringLiteral("Laptop"),
                                              true));
        QTest::qWait(2);
        // The laptop is recorded as verified and the phone is refused before the page opens, and
        // the test emits no change signal here. Opening the settings has to be enough to show
        // both.
        runTask(runtime->seenDevices().refuse(QStringLiteral("phone-id"),
                                              QStringLiteral("Old phone"),
                                              QStringLiteral("192.168.1.7")));
        QVERIFY(openSettings(ui));
        QTRY_COMPARE(shownDevices(ui), (QStringList{QStringLiteral("Old phone: Refused: no proof"),
                                                    QStringLiteral("Laptop: Verified")}));
        scrollToDevices(ui);
        QQuickItem* row = ui.visibleItem(QStringLiteral("deviceRow_0"));
        // Searched inside the row, because other rows may hold a child with the same object name.
        const QString details = row->findChild<QQuickItem*>(QStringLiteral("deviceLastSeen"))
                                    ->property("text")
                                    .toString();
        QVERIFY2(details.startsWith(QStringLiteral("192.168.1.7 \u00B7 last tried ")),
                 qPrintable(details));
        // Row 1 is the verified laptop: it offers neither of the two buttons.
        QVERIFY(!ui.visibleItem(QStringLiteral("deviceAllowButton_1")));
        QVERIFY(!ui.visibleItem(QStringLiteral("deviceDisallowButton_1")));
        QQuickItem* allow = ui.visibleItem(QStringLiteral("deviceAllowButton_0"));
        QVERIFY(allow);
        QCOMPARE(allow->property("text").toString(),
                 QStringLiteral("Allow this device without proof"));

        QVERIFY(ui.click(QStringLiteral("deviceAllowButton_0")));
        // value(0) gives an empty string when the list has no rows, so a moment in which the rows
        // are being rebuilt counts as "not yet" instead of failing on a bad index.
        QTRY_COMPARE(shownDevices(ui).value(0), QStringLiteral("Old phone: Allowed without proof"));
        // The row's text alone could come from the view-model, so the flag is also read from the
        // device store.
        QVERIFY(runTask(runtime->seenDevices().find(QStringLiteral("phone-id")))->allowed);
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("deviceDisallowButton_0")));
        QCOMPARE(ui.visibleItem(QStringLiteral("deviceDisallowButton_0"))->property("text"),
                 QStringLiteral("Stop allowing"));
        QVERIFY(ui.message().isEmpty());

        // Taking the permission back must return the device to the refused state it had before, in
        // the list and in the store alike, rather than drop it from the list.
        QVERIFY(ui.click(QStringLiteral("deviceDisallowButton_0")));
        QTRY_COMPARE(shownDevices(ui).value(0), QStringLiteral("Old phone: Refused: no proof"));
        QVERIFY(!runTask(runtime->seenDevices().find(QStringLiteral("phone-id")))->allowed);
        QVERIFY(ui.message().isEmpty());
        verifyNoWarnings(ui);
    }

    // The device proved the identity after the list was read: allowing it fails with the
    // reason, and the list shows it verified.
    void allowingAProvenDeviceFails() {
        UiHarness ui(true);
        QVERIFY(startWorkspace(ui, 1280));
        const auto runtime = ui.app->runtime();
        runTask(runtime->seenDevices().refuse(QStringLiteral("phone-id"),
                                              QStringLiteral("Old phone"),
                                              QStringLiteral("192.168.1.7")));
        QVERIFY(openSettings(ui));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("deviceAllowButton_0")));
        scrollToDevices(ui);
        // No change signal follows this on purpose: the page keeps its outdated row with the allow
        // button, which is what lets the click below meet a device that has since proven itself.
        runTask(runtime->seenDevices().record(QStringLiteral("phone-id"),
                                              QStringLiteral("Old phone"), true));

        QVERIFY(ui.click(QStringLiteral("deviceAllowButton_0")));
        QTRY_COMPARE(ui.message(),
                     QStringLiteral("Unable to allow the device: The device phone-id has proven "
                                    "this identity: it syncs with proof only."));
        // The test emits no signal, so the failed attempt itself has to bring the list up to date.
        // The button goes with it, and the model must not stay busy after the error.
        QTRY_COMPARE(shownDevices(ui), QStringList{QStringLiteral("Old phone: Verified")});
        QVERIFY(!ui.visibleItem(QStringLiteral("deviceAllowButton_0")));
        QVERIFY(!ui.find<DeviceTrustModel>(QStringLiteral("deviceTrustModel"))->busy());
        verifyNoWarnings(ui);
    }

    // A device served without proof is reported once; the message's action turns the setting
    // on, whichever page shows.
    void unverifiedDeviceOffersToTurnOn_data() {
        QTest::addColumn<bool>("onSettings");
        QTest::addColumn<bool>("accept");
        QTest::newRow("vaults page, turned on") << false << true;
        QTest::newRow("settings page, turned on") << true << true;
        QTest::newRow("settings page, ignored") << true << false;
    }

    void unverifiedDeviceOffersToTurnOn() {
        QFETCH(bool, onSettings);
        QFETCH(bool, accept);
        UiHarness ui(true);
        // Only then does the runtime serve a device without proof.
        runTask(DeviceSettings(ui.node.secrets).setVerifiedOnly(false));
        QVERIFY(startWorkspace(ui, 1280));
        if (onSettings)
            QVERIFY(openSettings(ui));
        auto* trust = ui.find<DeviceTrustModel>(QStringLiteral("deviceTrustModel"));
        QVERIFY(trust);
        // The spy is attached before the signals are emitted, as it counts only what is raised
        // while it exists.
        QSignalSpy notices(trust, &DeviceTrustModel::unverifiedDeviceNotice);
        const auto runtime = ui.app->runtime();
        emit runtime->unverifiedDeviceServed(QStringLiteral("phone-id"),
                                             QStringLiteral("Old phone"));
        emit runtime->unverifiedDeviceServed(QStringLiteral("phone-id"),
                                             QStringLiteral("Old phone"));
        // Two signals for the same device give one notice. The count is compared without waiting,
        // so the notice must be raised while the signal is being handled.
        QCOMPARE(notices.size(), 1);
        QTRY_COMPARE(ui.message(),
                     QStringLiteral("\u201COld phone\u201D synced without proving your identity."));
        QQuickItem* action = ui.visibleItem(QStringLiteral("snackbarAction"));
        QVERIFY(action);
        QCOMPARE(action->property("text").toString(), QStringLiteral("Turn on"));

        if (accept) {
            QVERIFY(ui.click(QStringLiteral("snackbarAction")));
            QTRY_VERIFY(storedVerifiedOnly(ui));
            // Using the action also closes the message.
            QTRY_VERIFY(!ui.visibleItem(QStringLiteral("snackbarText")));
        }
        // In the row that starts on the vaults page the settings are opened only now, so the
        // switch is shown for the first time after the setting was changed from the message.
        if (!onSettings)
            QVERIFY(openSettings(ui));
        QTRY_COMPARE(
            ui.visibleItem(QStringLiteral("verifiedOnlySwitch"))->property("checked").toBool(),
            accept);
        // When the offer is ignored, both the switch and the store must still be off: the notice
        // alone changes nothing.
        QCOMPARE(storedVerifiedOnly(ui), accept);

        // A later plain message has no action.
        QMetaObject::invokeMethod(ui.window, "showMessage",
                                  Q_ARG(QVariant, QStringLiteral("Plain")),
                                  Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant()));
        // Once the plain text shows, the action must be gone, or a button left over from the
        // earlier message would turn the setting on from an unrelated one.
        QTRY_COMPARE(ui.message(), QStringLiteral("Plain"));
        QVERIFY(!ui.visibleItem(QStringLiteral("snackbarAction")));
        verifyNoWarnings(ui);
    }
};

// Supplies main() and runs the class above. The .moc include after it is needed because a Q_OBJECT
// class defined in a .cpp file has its generated code compiled in that same file.
QTEST_MAIN(TestDeviceTrust)
#include "test_device_trust.moc"
