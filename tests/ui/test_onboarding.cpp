/*
 * Drives the first-run screens in a window, from the welcome page through the recovery page to a
 * stored identity and a running workspace. The UI tests build their own UiHarness without an
 * identity, wait for a page to appear, act on it by click or key, then compare the drawn items,
 * the page's model, the secret store and the app. Pages arrive asynchronously, so an item has to
 * be awaited before the helpers that dereference it are called. phraseFromWords needs no window,
 * and leavingWhileStoringKeepsTheWelcomeScreen uses a bare AppModel over a store it can hold, to
 * stop the work midway.
 */
#include "features/onboarding/recovery_page.h"
#include "tests/ui/ui_harness.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// The tests go to the secret store directly under these two keys, so they have to match the keys
// the app writes. The root key is only removed or expected absent here, so a changed name would
// not make a check on it fail.
const QString rootKeyEntry = QStringLiteral("corvane.root_key");
const QString ownerIdEntry = QStringLiteral("corvane.owner_id");
// Besides being the expected text, this tells restoreFlow that an attempt really began, which is
// when it expects the busy flag to be set and cleared.
const QString invalidPhrase =
    QStringLiteral("The recovery phrase is invalid or could not be restored.");

// Sends the keys to the window rather than to an item, so they land wherever the focus is.
// toLatin1 turns a character outside Latin-1 into 0, so keep the typed samples within that range.
void typeText(UiHarness& ui, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(ui.window, c.toLatin1());
}

// A missing entry becomes a null string, and QString compares null and empty as equal, so
// comparing with QString() means no owner has been stored.
QString storedOwner(UiHarness& ui) {
    return runTask(ui.node.secrets->read(ownerIdEntry)).value_or(QString());
}

// A depth of 1 means that only the root page is left. Tests use it to tell a page that was popped
// or replaced from one that was merely covered.
int stackDepth(UiHarness& ui) {
    return ui.find<QQuickItem>(QStringLiteral("stack"))->property("depth").toInt();
}

// Finds the model among the QObject descendants of the visible recovery page, and gives null while
// that page is not shown. The caller does not own the pointer and must not use it once the page
// may be gone.
RecoveryPageModel* recoveryModel(UiHarness& ui) {
    QQuickItem* page = ui.visibleItem(QStringLiteral("recoveryPage"));
    return page ? page->findChild<RecoveryPageModel*>() : nullptr;
}

// Looked up with find instead of visibleItem, because the tests also read the dialog's visible
// property when it is closed.
QObject* safetyDialog(UiHarness& ui) {
    return ui.find<QObject>(QStringLiteral("safetyDialog"));
}

// Dereferences the item unchecked, so the dialog has to be showing its question before this is
// called.
QString safetyQuestion(UiHarness& ui) {
    return ui.visibleItem(QStringLiteral("safetyQuestion"))->property("text").toString();
}

// Splits at every single space and keeps empty parts, so a phrase with a double space would give
// an extra, empty word.
QStringList wordsOf(const QString& phrase) {
    return phrase.split(QLatin1Char(' '));
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot without that ending, which then runs once for each row.
class TestOnboarding : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareQuickUi(); }

    // Both ways in open the recovery page in their mode; back and Esc return unchanged.
    void welcomeButtonsOpenTheRecoveryPage_data() {
        // The values streamed into a row must follow the order and types of these columns. QFETCH
        // later finds them by column name, so a renamed column needs its QFETCH renamed too.
        QTest::addColumn<QString>("button");
        QTest::addColumn<RecoveryPageModel::RecoveryMode>("mode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("firstControl");
        QTest::addColumn<bool>("escape");
        // The two rows also split the ways out: this one leaves by the back button, the other by
        // Esc.
        QTest::newRow("get started")
            << "getStartedButton" << RecoveryPageModel::RecoveryMode::Create << "Create your vault"
            << "generateButton" << false;
        QTest::newRow("already have it")
            << "restoreLinkButton" << RecoveryPageModel::RecoveryMode::Restore << "Restore Corvane"
            << "wordField1" << true;
    }

    void welcomeButtonsOpenTheRecoveryPage() {
        QFETCH(QString, button);
        QFETCH(RecoveryPageModel::RecoveryMode, mode);
        QFETCH(QString, title);
        QFETCH(QString, firstControl);
        QFETCH(bool, escape);
        UiHarness ui(false);
        ui.start();
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("welcomePage")));
        QVERIFY(ui.click(button));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("recoveryPage")));
        // The model is fetched only after the page is visible, and is not touched again after the
        // page is left.
        RecoveryPageModel* model = recoveryModel(ui);
        QVERIFY(model);
        QCOMPARE(model->mode(), mode);
        QCOMPARE(model->title(), title);
        QTRY_VERIFY(ui.visibleItem(firstControl));
        if (escape) {
            // Esc is sent only once the first word field has the focus, so the row shows that a
            // focused text field does not swallow the key.
            QTRY_VERIFY(ui.visibleItem(firstControl)->hasActiveFocus());
            QTest::keyClick(ui.window, Qt::Key_Escape);
        } else {
            QVERIFY(ui.click(QStringLiteral("recoveryBackButton")));
        }
        // Checking the depth as well as the page rules out a second welcome page pushed on top of
        // the recovery page.
        QTRY_COMPARE(stackDepth(ui), 1);
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("welcomePage")));
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // Generate, write down, three questions ("Not yet" on the last starts over), then the
    // identity of the shown words is stored and the workspace replaces the onboarding.
    void createFlowStoresTheIdentityOfTheShownWords() {
        UiHarness ui(false);
        ui.start();
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("welcomePage")));
        QVERIFY(ui.click(QStringLiteral("getStartedButton")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("generateButton")));
        // The generate button and the word grid exclude each other: the grid is absent before
        // generating, and the button is gone afterwards.
        QVERIFY(!ui.visibleItem(QStringLiteral("wordGrid")));
        QVERIFY(ui.click(QStringLiteral("generateButton")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("wordGrid")));
        QVERIFY(!ui.visibleItem(QStringLiteral("generateButton")));

        // Keeps a copy of the words from before the dialog, so that a phrase silently generated
        // anew by a later step would show up as a difference.
        const QStringList words = recoveryModel(ui)->words();
        QCOMPARE(words.size(), 12);
        const QString phrase = words.join(QLatin1Char(' '));
        QVERIFY(CorvaneCrypto::isValidRecoveryPhrase(phrase));
        QStringList drawn;
        // Reads the words from the drawn cells, not from the model. A child without a word
        // property, such as a Repeater, returns an invalid QVariant and is skipped. Comparing
        // whole lists checks the order too, which matters because the user copies the words down
        // in that order.
        const auto cells = ui.visibleItem(QStringLiteral("wordGrid"))->childItems();
        for (QQuickItem* cell : cells) {
            if (cell->property("word").isValid())
                drawn << cell->property("word").toString();
        }
        QCOMPARE(drawn, words);

        QVERIFY(ui.click(QStringLiteral("writtenDownButton")));
        QTRY_VERIFY(safetyDialog(ui)->property("visible").toBool());
        QCOMPARE(safetyDialog(ui)->property("closePolicy").toInt(), 0); // buttons only
        QCOMPARE(safetyQuestion(ui),
                 QStringLiteral("Have you written all 12 words down in the correct order?"));
        QVERIFY(ui.click(QStringLiteral("safetyNextButton")));
        QTRY_COMPARE(
            safetyQuestion(ui),
            QStringLiteral("Have you stored your recovery phrase somewhere safe and private?"));
        QVERIFY(ui.click(QStringLiteral("safetyNextButton")));
        QTRY_VERIFY(safetyQuestion(ui).startsWith(QStringLiteral("Do you understand")));
        QCOMPARE(ui.visibleItem(QStringLiteral("safetyNextButton"))->property("text").toString(),
                 QStringLiteral("I understand"));
        // Declining at the last question is the strictest case: two answers are already given, yet
        // the same words must remain on screen and nothing may have been stored.
        QVERIFY(ui.click(QStringLiteral("safetyNotYetButton")));
        QTRY_VERIFY(!safetyDialog(ui)->property("visible").toBool());
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("wordGrid")));
        QCOMPARE(recoveryModel(ui)->words(), words);
        QCOMPARE(storedOwner(ui), QString());

        // Again by keyboard: Enter on the focused button, then on each question.
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("writtenDownButton"))->hasActiveFocus());
        QTest::keyClick(ui.window, Qt::Key_Return);
        QTRY_VERIFY(safetyDialog(ui)->property("visible").toBool());
        // The visible flag belongs to the dialog, while safetyQuestion needs the item inside it,
        // so both are awaited.
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("safetyQuestion")));
        QCOMPARE(safetyQuestion(ui),
                 QStringLiteral("Have you written all 12 words down in the correct order?"));
        QTest::keyClick(ui.window, Qt::Key_Escape); // only the buttons close it
        QVERIFY(safetyDialog(ui)->property("visible").toBool());
        // Each Return answers one question: rounds 0 and 1 move to the next, and round 2 confirms
        // the last, which starts the storing. The focus is awaited every time because the key goes
        // to the window.
        for (int question = 0; question < 3; ++question) {
            QTRY_VERIFY(ui.visibleItem(QStringLiteral("safetyNextButton"))->hasActiveFocus());
            QTest::keyClick(ui.window, Qt::Key_Return);
        }

        // Derives the identity from the words read off the screen, independently of the app, so
        // the checks below tie the stored and the running identity to what the user wrote down.
        const CorvaneIdentity expected = runTask(CorvaneCrypto::restore(phrase));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("vaultsWork")));
        // The workspace must take the place of the onboarding pages; if it were pushed on top of
        // them the depth would be above 1 and Back could lead into them.
        QTRY_COMPARE(stackDepth(ui), 1);
        QCOMPARE(storedOwner(ui), expected.ownerId());
        QVERIFY(ui.app->runtime());
        QCOMPARE(ui.app->runtime()->identity().ownerId(), expected.ownerId());
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    void restoreFlow_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<bool>("keyboard"); // Enter moves on and, in field 12, restores
        QTest::addColumn<QString>("owner"); // the phrase stored, or none
        QTest::addColumn<QString>("message");
        // Capitals and outer spaces are typed as they stand, and the row expects the same owner as
        // the plain phrase. Index 0 is \"legal\" and index 5 is \"sausage\", so one word has
        // leading and one has trailing spaces.
        QStringList padded = wordsOf(otherOwnerPhrase);
        padded[0] = QStringLiteral("  LEGAL");
        padded[5] = QStringLiteral("Sausage  ");
        QTest::newRow("capitals and spaces, by keyboard")
            << padded << true << otherOwnerPhrase << QString();
        QTest::newRow("clicked") << wordsOf(ownerPhrase) << false << ownerPhrase << QString();
        // An empty entry is not typed at all, so field 8 stays untouched; the blank row further
        // down types spaces instead. Both must give the same message, since a field with only
        // spaces counts as empty.
        QStringList missing = wordsOf(ownerPhrase);
        missing[7] = QString();
        QTest::newRow("one field empty") << missing << false << QString()
                                         << QStringLiteral("Please enter all 12 recovery words.");
        QStringList blank = wordsOf(ownerPhrase);
        blank[11] = QStringLiteral("   ");
        QTest::newRow("one field blank")
            << blank << false << QString() << QStringLiteral("Please enter all 12 recovery words.");
        // Every field is filled, so the check for empty fields passes, but the joined phrase has
        // 11 + 2 = 13 words and is turned down as invalid.
        QStringList thirteen = wordsOf(ownerPhrase);
        thirteen[3] = QStringLiteral("abandon abandon");
        QTest::newRow("a field of two words") << thirteen << false << QString() << invalidPhrase;
        // Only the last word differs from a valid phrase, so the row gets past the empty-field
        // check and fails in validation.
        QStringList checksum = wordsOf(ownerPhrase);
        checksum[11] = QStringLiteral("abandon");
        QTest::newRow("bad checksum") << checksum << false << QString() << invalidPhrase;
        // Run by keyboard so that a failing attempt started with Enter in field 12 is covered as
        // well as one started by the button.
        QStringList unknown = wordsOf(ownerPhrase);
        unknown[2] = QStringLiteral("corvane");
        QTest::newRow("word outside the list") << unknown << true << QString() << invalidPhrase;
    }

    void restoreFlow() {
        QFETCH(QStringList, words);
        QFETCH(bool, keyboard);
        QFETCH(QString, owner);
        QFETCH(QString, message);
        UiHarness ui(false);
        ui.start();
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("welcomePage")));
        QVERIFY(ui.click(QStringLiteral("restoreLinkButton")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("wordField1")));
        RecoveryPageModel* model = recoveryModel(ui);
        // The spy is attached before any input so that it counts both changes of an attempt. On
        // success the page is replaced, which is why the model itself is used only in the failure
        // branch below.
        QSignalSpy busy(model, &RecoveryPageModel::busyChanged);

        if (keyboard) {
            QTRY_VERIFY(ui.visibleItem(QStringLiteral("wordField1"))->hasActiveFocus());
            for (int i = 0; i < 12; ++i) {
                // The list counts from 0 and the fields from 1, so words[0] goes into wordField1
                // and words[11] into wordField12. The focus is checked without waiting, so Enter
                // has to move it at once.
                const QString field = QStringLiteral("wordField%1").arg(i + 1);
                QVERIFY(ui.visibleItem(field)->hasActiveFocus());
                typeText(ui, words[i]);
                QTest::keyClick(ui.window, Qt::Key_Return);
            }
        } else {
            for (int i = 0; i < 12; ++i) {
                if (!words[i].isEmpty())
                    QVERIFY(ui.type(QStringLiteral("wordField%1").arg(i + 1), words[i]));
            }
            QVERIFY(ui.click(QStringLiteral("restoreButton")));
        }

        if (!owner.isEmpty()) {
            const QString expected = runTask(CorvaneCrypto::restore(owner)).ownerId();
            QTRY_VERIFY(ui.visibleItem(QStringLiteral("vaultsWork")));
            QTRY_COMPARE(stackDepth(ui), 1);
            QCOMPARE(storedOwner(ui), expected);
            QCOMPARE(ui.app->runtime()->identity().ownerId(), expected);
        } else {
            QTRY_COMPARE(ui.message(), message);
            // An attempt that fails in validation emits busyChanged twice, true and then false.
            // The second may come after the message, hence the wait. A missing word is caught
            // before any work starts, so the count stays 0.
            if (message == invalidPhrase)
                QTRY_COMPARE(busy.count(), 2); // set, then cleared
            else
                QCOMPARE(busy.count(), 0); // nothing started
            QVERIFY(!model->busy());
            QCOMPARE(storedOwner(ui), QString());
            // Both entries are checked, so a failed attempt may not leave half an identity behind.
            QCOMPARE(runTask(ui.node.secrets->read(rootKeyEntry)), std::nullopt);
            QVERIFY(ui.visibleItem(QStringLiteral("recoveryPage")));
            // What was typed must survive a failure, so the user can correct one word without
            // entering all 12 again.
            QCOMPARE(ui.visibleItem(QStringLiteral("wordField1"))->property("text").toString(),
                     words[0]);
            QVERIFY(ui.visibleItem(QStringLiteral("restoreButton"))->isEnabled());
        }
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // The typed words as the identity layer receives them.
    void phraseFromWords_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("phrase"); // none when null
        // The rows share this one list. A row keeps its own copy, so changing the list afterwards
        // does not alter rows already added, but each later row inherits the changes: \"two words
        // kept\" still has the untidy first word.
        QStringList words = wordsOf(otherOwnerPhrase);
        QTest::newRow("as typed") << words << otherOwnerPhrase;
        words[0] = QStringLiteral("\tLeGaL \n");
        QTest::newRow("trimmed, lower case") << words << otherOwnerPhrase;
        // Only the ends of a field are trimmed. The space inside stays, giving a phrase of 13
        // words that is left for validation to reject.
        words[3] = QStringLiteral("year wave");
        QTest::newRow("two words kept") << words
                                        << QStringLiteral("legal winner thank year wave wave "
                                                          "sausage worth useful legal winner "
                                                          "thank yellow");
        words = wordsOf(otherOwnerPhrase);
        words[11] = QStringLiteral(" ");
        QTest::newRow("blank") << words << QString();
        QTest::newRow("eleven") << words.mid(0, 11) << QString();
    }

    void phraseFromWords() {
        QFETCH(QStringList, words);
        QFETCH(QString, phrase);
        const std::optional<QString> built = RecoveryPageModel::phraseFromWords(words);
        // Tests for null, not for empty: QString() in a row stands for no phrase, while an empty
        // literal would mean an empty phrase is expected.
        if (phrase.isNull())
            QCOMPARE(built, std::nullopt);
        else
            QCOMPARE(built, std::optional<QString>(phrase));
    }

    // A centred column on phones and tablets, brand and actions side by side from 900; the
    // logo, type and button sized for the layout.
    void welcomeLayoutFollowsTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("sideBySide");
        QTest::addColumn<int>("logo");
        QTest::addColumn<int>("title");
        QTest::addColumn<int>("tagline");
        QTest::addColumn<int>("button");
        // The widths lie on both sides of each switch: 599 and 600 for phone to tablet, 899 and
        // 900 for tablet to desktop. An off-by-one in either comparison fails a row.
        QTest::newRow("phone") << 599 << "phone" << false << 120 << 26 << 16 << 52;
        QTest::newRow("tablet") << 600 << "tablet" << false << 132 << 28 << 17 << 54;
        QTest::newRow("wide tablet") << 899 << "tablet" << false << 132 << 28 << 17 << 54;
        QTest::newRow("desktop") << 900 << "desktop" << true << 180 << 28 << 16 << 52;
    }

    void welcomeLayoutFollowsTheWidth() {
        QFETCH(int, width);
        QFETCH(QString, layout);
        QFETCH(bool, sideBySide);
        QFETCH(int, logo);
        QFETCH(int, title);
        QFETCH(int, tagline);
        QFETCH(int, button);
        UiHarness ui(false, {width, 720});
        ui.start();
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("welcomePage")));
        // The geometry below is read once without retrying, so the window has to come to rest
        // first.
        settleWindow(*ui.window);
        QCOMPARE(ui.visibleItem(QStringLiteral("welcomePage"))->property("layout"),
                 QVariant(layout));
        // QFont::pixelSize gives -1 for a font sized in points, so the text must be sized in
        // pixels to match.
        auto pixelSize = [&](const char* name) {
            return ui.visibleItem(QLatin1String(name))->property("font").value<QFont>().pixelSize();
        };
        QCOMPARE(pixelSize("welcomeTitle"), title);
        QCOMPARE(pixelSize("welcomeTagline"), tagline);
        QQuickItem* logoItem = ui.visibleItem(QStringLiteral("welcomeLogo"));
        QCOMPARE(logoItem->width(), qreal(logo));
        QQuickItem* buttonItem = ui.visibleItem(QStringLiteral("getStartedButton"));
        QCOMPARE(buttonItem->height(), qreal(button));
        // Both rectangles are mapped to the scene because the items may have different parents,
        // whose local coordinates cannot be compared.
        const QRectF logoRect = logoItem->mapRectToScene(logoItem->boundingRect());
        const QRectF buttonRect = buttonItem->mapRectToScene(buttonItem->boundingRect());
        // The two comparisons expect opposite results: the button is either fully right of the
        // logo or fully below it. An overlap, or a button both right and below, fails one of them.
        QCOMPARE(buttonRect.left() > logoRect.right(), sideBySide);
        QCOMPARE(buttonRect.top() > logoRect.bottom(), !sideBySide);
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // Resizing switches the layout at once and keeps the screen working.
    void welcomePageSwitchesLayoutWithTheWindow() {
        UiHarness ui(false, {480, 720});
        ui.start();
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("welcomePage")));
        // Crosses both switches by a single pixel, 599 to 600 and 899 to 900, then drops from 1280
        // straight to 599, so the phone layout must also return without passing through the tablet
        // one.
        const QList<QPair<int, QString>> steps = {{599, "phone"},    {600, "tablet"},
                                                  {899, "tablet"},   {900, "desktop"},
                                                  {1280, "desktop"}, {599, "phone"}};
        for (const auto& [width, layout] : steps) {
            ui.resize(width);
            QTRY_COMPARE(ui.visibleItem(QStringLiteral("welcomePage"))->property("layout"),
                         QVariant(layout));
            QVERIFY(ui.visibleItem(QStringLiteral("getStartedButton")));
            QVERIFY(ui.visibleItem(QStringLiteral("restoreLinkButton")));
        }
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // Both grids on the real page: the body 760 wide with three columns from 900, at most 520
    // inside the page margins with two below.
    void recoveryPageFollowsTheWindow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("content");
        QTest::addColumn<int>("columns");
        // At 360 the content is 312, leaving 48 or 24 on each side. At 899 it has reached its cap
        // of 520, and from 900 it stays at 760 however wide the window gets.
        QTest::newRow("small phone") << 360 << 312 << 2;
        QTest::newRow("just below desktop") << 899 << 520 << 2;
        QTest::newRow("desktop") << 900 << 760 << 3;
        QTest::newRow("wide") << 1280 << 760 << 3;
    }

    // The cell width is worked out from the row: 312 in two columns gives (312 - 10) / 2 = 151,
    // and 760 in three gives (760 - 20) / 3, about 246.67. QCOMPARE allows for rounding in such
    // values.
    void recoveryPageFollowsTheWindow() {
        QFETCH(int, width);
        QFETCH(int, content);
        QFETCH(int, columns);
        // The cells and their gaps of 10 fill the row.
        const qreal cell = (content - 10.0 * (columns - 1)) / columns;
        UiHarness ui(false, {width, 720});
        ui.start();
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("welcomePage")));
        QVERIFY(ui.click(QStringLiteral("getStartedButton")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("generateButton")));
        QVERIFY(ui.click(QStringLiteral("generateButton")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("wordGrid")));
        QCOMPARE(ui.visibleItem(QStringLiteral("recoveryContent"))->width(), qreal(content));
        QCOMPARE(ui.visibleItem(QStringLiteral("wordGrid"))->property("columns").toInt(), columns);
        QCOMPARE(ui.visibleItem(QStringLiteral("wordGrid"))->property("cellWidth").toReal(), cell);

        // Goes back and in by the other button within the same window, so that the input grid is
        // held to the same numbers as the word grid.
        QVERIFY(ui.click(QStringLiteral("recoveryBackButton")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("restoreLinkButton")));
        QVERIFY(ui.click(QStringLiteral("restoreLinkButton")));
        QTRY_VERIFY(ui.visibleItem(QStringLiteral("inputGrid")));
        QCOMPARE(ui.visibleItem(QStringLiteral("recoveryContent"))->width(), qreal(content));
        QCOMPARE(ui.visibleItem(QStringLiteral("inputGrid"))->property("columns").toInt(), columns);
        QCOMPARE(ui.visibleItem(QStringLiteral("wordField1"))->width(), cell);
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // Leaving while the identity is derived or stored: it is still stored, but the bootstrap
    // is not restarted and nothing is shown.
    void leavingWhileStoringKeepsTheWelcomeScreen() {
        RuntimeNode node(1, ownerPhrase, QStringLiteral("A"));
        // The entries are removed before the app starts, so that it finds no identity and stops at
        // the welcome page.
        runTask(node.secrets->remove(rootKeyEntry));
        runTask(node.secrets->remove(ownerIdEntry));
        // The wrapper must be in the environment before the AppModel is built from it. The test
        // keeps its own shared pointer to hold and release the store later.
        auto held = std::make_shared<HeldSecretStore>(node.secrets);
        node.environment.secretStore = held;
        AppModel app(node.environment, {}, [] { return AppLifecycleState::paused; }, {});
        runTask(app.start());
        QCOMPARE(app.page(), AppModel::Page::Welcome);

        // The model is made without a page so the test can destroy it at an exact moment. It is
        // given the address of app, so app has to outlive it.
        auto model = std::make_unique<RecoveryPageModel>();
        model->setApp(&app);
        model->setMode(RecoveryPageModel::RecoveryMode::Restore);
        const QStringList words = wordsOf(ownerPhrase);
        for (int i = 0; i < words.size(); ++i)
            model->setInputWord(i, words[i]);
        // Attached after the start has finished, so the change to the welcome page is not counted.
        QSignalSpy pages(&app, &AppModel::pageChanged);
        // Held only now, since the start above has to run to its end first.
        held->held = true;
        model->restoreIdentity();
        // Waits until the store has been reached. The order is the point of the test: the model
        // goes while the call is pending, and only then is the call let through.
        QTRY_VERIFY(held->waiting);
        model.reset();
        held->release();

        // Reads the inner store, not the wrapper, to see what really arrived. The node was built
        // from the same phrase, so its owner id is the one expected.
        QTRY_COMPARE(runTask(node.secrets->read(ownerIdEntry)),
                     std::optional<QString>(node.identity.ownerId()));
        // A restart would have shown the startup page at once; give it a turn of the loop.
        QCoreApplication::processEvents();
        QCOMPARE(pages.count(), 0);
        QCOMPARE(app.page(), AppModel::Page::Welcome);
        QVERIFY(!app.runtime());
    }
};

// The moc output is included below because a class with Q_OBJECT is defined in this source file
// rather than in a header.
QTEST_MAIN(TestOnboarding)
#include "test_onboarding.moc"
