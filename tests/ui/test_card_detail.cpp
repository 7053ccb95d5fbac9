/*
 * Drives the card detail page in a harness window and checks both the visible items and the
 * CardDetailPageModel behind them. init() gives each test row a fresh app and card fixture, and
 * cleanup() fails the row if the harness collected warnings. The tests save revisions through the
 * fixture, open the page with openCard(), which returns once the history has finished loading, and
 * then act by clicks and keys. shownHistory(), shownText() and accessibleHistory() turn the page
 * into strings to compare. Saving, loading and dialogs finish later than the click that starts
 * them, so their results are polled with the QTRY macros.
 */
#include "corvane_crypto/src/identity/corvane_crypto.h"
#include "features/cards/card_detail_page.h"
#include "tests/ui/card_fixture.h"
#include "tests/ui/ui_harness.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QClipboard>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvane;
using namespace corvane::test;

namespace {

const QUrl pageUrl(QStringLiteral("qrc:/Corvane/Ui/pages/CardDetailPage.qml"));

// The MIME type is text/plain whatever the name says; tests that care about type detection add
// real files through the model instead.
CorvaneAttachmentInput textFile(const QString& name, const QByteArray& bytes = "content") {
    return {name, QStringLiteral("text/plain"), bytes};
}

// The card detail page of `card`, pushed as the card list pushes it, with its history shown.
CardDetailPageModel* openPage(UiHarness& ui, const QVariant& vault, const QString& vaultName,
                              const CorvaneCard& card) {
    // The keys are the names of the page's properties. The vault is passed on as the caller gave
    // it, since a test may want one that does not fit the card.
    const QVariantMap properties{
        {QStringLiteral("app"), QVariant::fromValue(ui.app.get())},
        {QStringLiteral("vault"), vault},
        {QStringLiteral("vaultName"), vaultName},
        {QStringLiteral("card"), QVariant::fromValue(card)},
    };
    // Stays invalid if pushPage cannot be called or returns nothing; the conversion below then
    // yields null and the caller's QVERIFY reports it.
    QVariant page;
    QMetaObject::invokeMethod(ui.window, "pushPage", Q_RETURN_ARG(QVariant, page),
                              Q_ARG(QVariant, QVariant(pageUrl)), Q_ARG(QVariant, properties));
    auto* item = page.value<QQuickItem*>();
    if (!item)
        return nullptr;
    // Settles once so that the pushed page is in place before its model is looked up, and again
    // after the history has arrived so that its tiles can be read at once.
    settleWindow(*ui.window);
    auto* model = item->findChild<CardDetailPageModel*>();
    // Waits for the end of loading, not for success: Failed ends the wait as well, and
    // failingHistory() relies on getting the model back in that state. A history that keeps
    // loading gives null.
    if (model &&
        !QTest::qWaitFor([model] { return model->historyState() != CardDetailPageModel::Loading; }))
        return nullptr;
    settleWindow(*ui.window);
    return model;
}

// Without a vault argument the fixture's own is used. failingHistory() passes another one, with a
// key that does not open the revisions. The vault name is the fixture's in both cases.
CardDetailPageModel* openCard(UiHarness& ui, const CardFixture& f, const CorvaneCard& card,
                              const QVariant& vault = {}) {
    return openPage(ui, vault.isValid() ? vault : f.vaultValue(), f.info.name, card);
}

// The history as the tiles show it: "<number> <device>", "*" marking the selected one.
QStringList shownHistory(const UiHarness& ui) {
    QStringList tiles;
    // Tiles are numbered from 0 without gaps, newest revision first, so the first number with no
    // visible tile ends the list. A card at revision 2 with its older revision selected gives "2
    // Test desktop", "*1 Test desktop".
    for (int row = 0;; ++row) {
        QQuickItem* tile = ui.visibleItem(QStringLiteral("revisionTile%1").arg(row));
        if (!tile)
            return tiles;
        tiles << QStringLiteral("%1%2 %3")
                     .arg(tile->property("selected").toBool() ? QStringLiteral("*") : QString())
                     .arg(tile->property("revisionNumber").toLongLong())
                     .arg(tile->property("deviceName").toString());
    }
}

// An item that is not visible gives "<hidden>", which keeps it apart from one that shows an empty
// text. Expected values in the data tables use the same marker.
QString shownText(const UiHarness& ui, const QString& name) {
    QQuickItem* item = ui.visibleItem(name);
    return item ? item->property("text").toString() : QStringLiteral("<hidden>");
}

// "opened" becomes true when the opening transition is over, so buttons are clicked on a dialog
// that has come to rest.
bool discardDialogOpen(const UiHarness& ui) {
    auto* dialog = ui.find<QObject>(QStringLiteral("discardChangesDialog"));
    return dialog && dialog->property("opened").toBool();
}

// "visible" stays true until the closing transition is over. While the dialog moves, neither this
// nor discardDialogOpen() holds, so one is not the negation of the other. The dialog must exist
// for either to be true.
bool discardDialogClosed(const UiHarness& ui) {
    auto* dialog = ui.find<QObject>(QStringLiteral("discardChangesDialog"));
    return dialog && !dialog->property("visible").toBool();
}

// Replaces the editor's text as if the user typed it.
void typeInEditor(UiHarness& ui, const QString& text) {
    QQuickItem* field = ui.visibleItem(QStringLiteral("cardEditorField"));
    QVERIFY(field);
    field->forceActiveFocus();
    // Replaces the whole text in one step. Tests that depend on the cursor or on single keys use
    // UiHarness::type() instead.
    field->setProperty("text", text);
}

// Saves the editor's content and waits until the page shows the new revision with its history.
void saveAndWait(UiHarness& ui, CardDetailPageModel& model) {
    QVERIFY(ui.click(QStringLiteral("cardSaveButton")));
    // Leaving the editor shows that the save went through, since a failing one keeps it open. The
    // history is awaited after that, because callers compare its tiles right away.
    QTRY_VERIFY(!model.editing());
    QTRY_COMPARE(model.historyState(), CardDetailPageModel::Ready);
    settleWindow(*ui.window);
}

// Turns accessibility on for one test, as a running screen reader does.
struct ActiveAccessibility {
    ActiveAccessibility() { QAccessible::setActive(true); }
    ~ActiveAccessibility() { QAccessible::setActive(false); }
    // A copy would switch accessibility off as soon as it was destroyed, while the original is
    // still in use. Tests that start it later build it in place inside a std::optional.
    Q_DISABLE_COPY_MOVE(ActiveAccessibility)
};

QString accessibleName(QQuickItem* item) {
    QAccessibleInterface* interface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return interface ? interface->text(QAccessible::Name) : QStringLiteral("<none>");
}

// The history as a screen reader finds it: "(x) Revision 2" for a checked radio button, "( )"
// for an unchecked one, "[?]" for anything that is no checkable radio button.
QStringList accessibleHistory(const UiHarness& ui) {
    QStringList tiles;
    for (int row = 0;; ++row) {
        QQuickItem* tile = ui.visibleItem(QStringLiteral("revisionTile%1").arg(row));
        if (!tile)
            return tiles;
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(tile);
        // Adds an entry and stops, so that the comparison fails with a readable reason instead of
        // a list that is merely too short.
        if (!interface)
            return tiles << QStringLiteral("no interface");
        const QAccessible::State state = interface->state();
        // The role alone is not enough: a radio button that is not checkable would not be
        // announced as checked or unchecked.
        const bool radio = interface->role() == QAccessible::RadioButton && state.checkable;
        const QString mark = !radio          ? QStringLiteral("[?]")
                             : state.checked ? QStringLiteral("(x)")
                                             : QStringLiteral("( )");
        // Keeps the part of the name before the first comma, here "Revision 2", so the tests do
        // not depend on further details a tile may announce. A name without a comma is kept whole.
        tiles << mark + u' ' + interface->text(QAccessible::Name).section(u',', 0, 0);
    }
}

} // namespace

// The expected strings rest on the fixture: its device is called "Test desktop" and its vault
// "Personal". Saving with an existing card id adds a revision to that card, saving without one
// starts a new card at revision 1.
class TestCardDetail : public QObject {
    Q_OBJECT

private slots:
    // The app has to be started before the fixture is made, because the fixture works on the app's
    // runtime.
    void init() {
        ui = std::make_unique<UiHarness>(true, QSize(1280, 2400));
        ui->start();
        f = std::make_unique<CardFixture>(*ui->app->runtime());
    }
    // Runs after each data row. The fixture goes first, as it was built on the runtime that
    // belongs to the harness.
    void cleanup() {
        QVERIFY2(ui->warnings.isEmpty(), qPrintable(ui->warnings.join(u'\n')));
        f.reset();
        ui.reset();
    }

    // The body keeps smaller margins below 600 wide and stops growing at 900, centred.
    void bodyFollowsTheWindow_data() {
        // Below 600 the margins take 32 in all, 16 on either side: 480 gives 448 and 599 gives
        // 567. From 600 on they take 48, so 600 gives 552, less than the narrower window before
        // it. At 1280 that would leave 1232, which the limit cuts to 900.
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("content");
        QTest::newRow("phone") << 480 << 448.0;
        QTest::newRow("just below tablet") << 599 << 567.0;
        QTest::newRow("tablet") << 600 << 552.0;
        QTest::newRow("desktop") << 1280 << 900.0;
    }
    void bodyFollowsTheWindow() {
        QFETCH(int, width);
        QFETCH(qreal, content);
        QVERIFY(openCard(*ui, *f, f->save(QStringLiteral("Groceries\nmilk"))));
        // Resizes after the page is open, so the body has to follow a live change and not just
        // start with the right width.
        ui->resize(width, 2400);
        QQuickItem* body = ui->visibleItem(QStringLiteral("cardDetailBody"));
        QVERIFY(body);
        QTRY_COMPARE(body->width(), content);
        // Equal space on both sides: 16 at 480, 24 at 600 and 190 at 1280.
        QCOMPARE(body->mapToScene({}).x(), (width - content) / 2);
    }

    void opensLatestRevisionMarked() {
        const CorvaneCard first = f->save(QStringLiteral("Groceries\nmilk"));
        f->save(QStringLiteral("Groceries\nmilk, eggs"), {}, first.cardId);
        // The blanks around the first line belong to the test: the title is shown without them,
        // and the body starts with the second line.
        const CorvaneCard latest =
            f->save(QStringLiteral("  Groceries  \nmilk, eggs, bread"), {}, first.cardId);
        CardDetailPageModel* model = openCard(*ui, *f, latest);
        QVERIFY(model);

        QCOMPARE(shownText(*ui, "revisionHeaderNumber"), QStringLiteral("Revision 3"));
        QCOMPARE(shownText(*ui, "revisionHeaderDevice"), QStringLiteral("Test desktop"));
        QCOMPARE(shownText(*ui, "cardContentTitle"), QStringLiteral("Groceries"));
        QCOMPARE(shownText(*ui, "cardContentBody"), QStringLiteral("milk, eggs, bread"));
        // None of the three revisions has an attachment, so the section is left out altogether.
        QVERIFY(!ui->visibleItem("cardContentAttachments"));
        QCOMPARE(shownText(*ui, "cardDetailTitle"), QStringLiteral("Personal"));
        QCOMPARE(shownHistory(*ui),
                 QStringList({"*3 Test desktop", "2 Test desktop", "1 Test desktop"}));
    }

    // An older revision is shown in full; editing starts from it and the save numbers the
    // new revision above the card's highest.
    void olderRevisionThenEditAndSave() {
        const CorvaneCard first =
            f->save(QStringLiteral("First\nbody one"), {textFile(QStringLiteral("a.txt"))});
        const CorvaneCard second = f->save(QStringLiteral("Second\nbody two"), {}, first.cardId);
        CardDetailPageModel* model = openCard(*ui, *f, second);
        QVERIFY(model);
        // The testers are attached before the first click, so they check the signals of both
        // models through the switch, the edit and the save.
        QAbstractItemModelTester history(model->history(),
                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester kept(model->keptAttachments(),
                                      QAbstractItemModelTester::FailureReportingMode::QtTest);

        // Tiles count from the newest, so number 1 is revision 1 here.
        QVERIFY(ui->click("revisionTile1"));
        QTRY_COMPARE(shownText(*ui, "cardContentTitle"), QStringLiteral("First"));
        QCOMPARE(shownText(*ui, "cardContentBody"), QStringLiteral("body one"));
        QCOMPARE(shownText(*ui, "revisionHeaderNumber"), QStringLiteral("Revision 1"));
        QVERIFY(ui->visibleItem("cardContentAttachments"));
        QCOMPARE(shownHistory(*ui), QStringList({"2 Test desktop", "*1 Test desktop"}));

        QVERIFY(ui->click("cardEditButton"));
        QTRY_VERIFY(ui->visibleItem("cardEditorField"));
        QCOMPARE(shownText(*ui, "cardEditorField"), QStringLiteral("First\nbody one"));
        // Polled separately from the text, because the attachment's name may arrive after the
        // editor has opened.
        QTRY_COMPARE(shownText(*ui, "keptAttachmentLabel"), QStringLiteral("a.txt"));
        typeInEditor(*ui, QStringLiteral("First\nbody one, edited"));
        saveAndWait(*ui, *model);

        // Two revisions exist, so the new one is 3, although the edit started from revision 1.
        QCOMPARE(model->currentRevision().revision, 3);
        // The attachment comes along from revision 1, the one that was edited; revision 2, the
        // latest until now, has none.
        QCOMPARE(model->currentRevision().attachmentIds, first.attachmentIds);
        QCOMPARE(shownText(*ui, "cardContentBody"), QStringLiteral("body one, edited"));
        QCOMPARE(shownHistory(*ui),
                 QStringList({"*3 Test desktop", "2 Test desktop", "1 Test desktop"}));
    }

    void titleAndBody_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        // With a single line nothing is left for the body, so that item is hidden rather than
        // empty.
        QTest::newRow("one line") << "Only one line"
                                  << "Only one line"
                                  << "<hidden>";
        // The title comes from the first line with text, trimmed to "X". Since that is not the
        // very first line, it is not taken out of the body, which shows it again.
        QTest::newRow("leading empty lines") << "\n\n  X\nmore"
                                             << "X"
                                             << "X\nmore";
    }
    void titleAndBody() {
        QFETCH(QString, typed);
        QFETCH(QString, title);
        QFETCH(QString, body);
        CardDetailPageModel* model = openCard(*ui, *f, f->save(QStringLiteral("Draft\ntext")));
        QVERIFY(model);
        QVERIFY(ui->click("cardEditButton"));
        typeInEditor(*ui, typed);
        saveAndWait(*ui, *model);

        // The stored text is exactly what was typed, blanks and empty lines included; trimming
        // applies to the title and to what is displayed.
        QCOMPARE(model->currentRevision().text, typed);
        QCOMPARE(model->currentRevision().title, title);
        QCOMPARE(shownText(*ui, "cardContentTitle"), title);
        QCOMPARE(shownText(*ui, "cardContentBody"), body);
    }

    void emptyText_data() {
        QTest::addColumn<bool>("keepAttachment");
        QTest::newRow("an attachment kept") << true;
        QTest::newRow("nothing at all") << false;
    }
    // Text of nothing but blanks is accepted as long as an attachment remains. Without one the
    // save is refused, and the editor keeps its content.
    void emptyText() {
        QFETCH(bool, keepAttachment);
        const CorvaneCard card =
            f->save(QStringLiteral("Receipt"), {textFile(QStringLiteral("receipt.txt"))});
        CardDetailPageModel* model = openCard(*ui, *f, card);
        QVERIFY(model);
        QVERIFY(ui->click("cardEditButton"));
        typeInEditor(*ui, QStringLiteral("  \n "));
        if (!keepAttachment) {
            QVERIFY(ui->click("keptAttachmentRemoveButton"));
            // The receipt was the single attachment, so removing it makes the whole section
            // disappear.
            QTRY_VERIFY(!ui->visibleItem("existingAttachments"));
        }
        QVERIFY(ui->click("cardSaveButton"));
        if (!keepAttachment) {
            QTRY_COMPARE(ui->message(),
                         QStringLiteral("Please enter some content or add an attachment."));
            QVERIFY(model->editing());
            QCOMPARE(shownText(*ui, "cardEditorField"), QStringLiteral("  \n "));
            // The refused save ends the test here, as the checks below are about the revision that
            // the other row creates.
            return;
        }
        QTRY_VERIFY(!model->editing());
        QCOMPARE(model->currentRevision().revision, 2);
        // No line has text to take a title from, so a placeholder is stored as the title, while
        // the text keeps its blanks.
        QCOMPARE(model->currentRevision().title, QStringLiteral("Untitled"));
        QCOMPARE(model->currentRevision().text, QStringLiteral("  \n "));
        QCOMPARE(shownText(*ui, "cardContentTitle"), QStringLiteral("Untitled"));
        QCOMPARE(shownText(*ui, "cardContentBody"), QStringLiteral("<hidden>"));
    }

    // The next revision leaves the attachment out; the previous one still lists it.
    void removingKeptAttachment() {
        const CorvaneCard card =
            f->save(QStringLiteral("Trip"), {textFile(QStringLiteral("tickets.txt")),
                                             textFile(QStringLiteral("hotel.txt"))});
        CardDetailPageModel* model = openCard(*ui, *f, card);
        QVERIFY(model);
        QAbstractItemModelTester tester(model->keptAttachments(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(ui->click("cardEditButton"));
        // Both attachments have a label of this name and the lookup yields the first one. That is
        // why removing tickets.txt makes the same lookup return hotel.txt.
        QTRY_COMPARE(shownText(*ui, "keptAttachmentLabel"), QStringLiteral("tickets.txt"));
        QVERIFY(ui->click("keptAttachmentRemoveButton"));
        QTRY_COMPARE(shownText(*ui, "keptAttachmentLabel"), QStringLiteral("hotel.txt"));
        saveAndWait(*ui, *model);

        // The ids are in the order in which the files were saved, so index 1 is hotel.txt.
        QCOMPARE(model->attachmentIds(), QStringList{card.attachmentIds.at(1)});
        QVERIFY(ui->click("revisionTile1"));
        // Revision 1 still has both ids: the removal concerned the new revision and did not touch
        // the stored one.
        QTRY_COMPARE(model->attachmentIds(), card.attachmentIds);
        QVERIFY(ui->visibleItem("cardContentAttachments"));
    }

    // Every tile asks while editing, also the one shown; "Cancel" keeps the editor as it was.
    void discardDialog_data() {
        // An empty answer stands for the Escape key, any other is the object name of the button to
        // click.
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("answer");
        QTest::newRow("shown revision, cancel") << "revisionTile0"
                                                << "discardCancelButton";
        QTest::newRow("shown revision, escape") << "revisionTile0"
                                                << "";
        QTest::newRow("older revision, discard") << "revisionTile1"
                                                 << "discardConfirmButton";
    }
    void discardDialog() {
        QFETCH(QString, tile);
        QFETCH(QString, answer);
        const CorvaneCard first = f->save(QStringLiteral("Old"));
        const CorvaneCard second = f->save(QStringLiteral("New"), {}, first.cardId);
        CardDetailPageModel* model = openCard(*ui, *f, second);
        QVERIFY(model);
        QVERIFY(ui->click("cardEditButton"));
        // Typed key by key at the start: the model follows the field without moving its cursor.
        QTest::keyClick(ui->window, Qt::Key_Home, Qt::ControlModifier);
        // The cursor has to stay between the keys: "x" and "y" typed at the start of "New" give
        // "xyNew". If the field were set again after the first key and its cursor jumped to the
        // end, the result would be "xNewy".
        QVERIFY(ui->type("cardEditorField", "xy"));
        QCOMPARE(model->editorText(), QStringLiteral("xyNew"));

        QVERIFY(ui->click(tile));
        QTRY_VERIFY(discardDialogOpen(*ui));
        QCOMPARE(shownText(*ui, "discardChangesText"),
                 QStringLiteral("You have unsaved changes. Switching revision will discard them."));
        if (answer.isEmpty())
            QTest::keyClick(ui->window, Qt::Key_Escape);
        else
            QVERIFY(ui->click(answer));
        QTRY_VERIFY(discardDialogClosed(*ui));
        settleWindow(*ui->window);

        // Discarding leaves the editor and carries out the switch that was asked for, so revision
        // 1 is now shown and selected.
        if (answer == "discardConfirmButton") {
            QVERIFY(!model->editing());
            QCOMPARE(shownText(*ui, "cardContentTitle"), QStringLiteral("Old"));
            QCOMPARE(shownHistory(*ui), QStringList({"2 Test desktop", "*1 Test desktop"}));
        } else {
            QVERIFY(model->editing());
            QCOMPARE(shownText(*ui, "cardEditorField"), QStringLiteral("xyNew"));
            QCOMPARE(shownText(*ui, "revisionHeaderNumber"), QStringLiteral("Revision 2"));
            // Still on the page: Esc closed only the dialog.
            QVERIFY(ui->visibleItem("cardDetailPage"));
        }
    }

    // Leaving the editor (Esc, Back, the window's close button) asks when something changed:
    // the text, a kept attachment removed or a file added. Without a change it just leaves.
    void leavingTheEditorAsksFirst_data() {
        // "way" is how the page is left, "change" what is done in the editor before, and "answer"
        // the button clicked in the dialog. An empty answer means that no question is expected.
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("answer");
        QTest::newRow("Esc, unchanged") << "escape"
                                        << ""
                                        << "";
        // Types a letter and deletes it again. The content is compared with the original, so
        // having touched the field does not count as a change.
        QTest::newRow("Esc, typed back to the same") << "escape"
                                                     << "same"
                                                     << "";
        QTest::newRow("Esc, text, cancel") << "escape"
                                           << "text"
                                           << "discardCancelButton";
        QTest::newRow("Esc, text, discard") << "escape"
                                            << "text"
                                            << "discardConfirmButton";
        QTest::newRow("back, attachment removed, cancel") << "back"
                                                          << "removed"
                                                          << "discardCancelButton";
        QTest::newRow("back, file added, discard") << "back"
                                                   << "added"
                                                   << "discardConfirmButton";
        QTest::newRow("close, unchanged") << "close"
                                          << ""
                                          << "";
        QTest::newRow("close, text, cancel") << "close"
                                             << "text"
                                             << "discardCancelButton";
        QTest::newRow("close, text, discard") << "close"
                                              << "text"
                                              << "discardConfirmButton";
    }
    void leavingTheEditorAsksFirst() {
        QFETCH(QString, way);
        QFETCH(QString, change);
        QFETCH(QString, answer);
        // The card has an attachment so that the row which removes one has something to remove.
        const CorvaneCard card = f->save(QStringLiteral("Trip\nbooking 4711"),
                                         {textFile(QStringLiteral("tickets.txt"))});
        CardDetailPageModel* model = openCard(*ui, *f, card);
        QVERIFY(model);
        QVERIFY(ui->click("cardEditButton"));
        QTRY_VERIFY(ui->visibleItem("cardEditorField"));
        if (change == QLatin1String("text") || change == QLatin1String("same")) {
            QVERIFY(ui->type("cardEditorField", "x"));
            if (change == QLatin1String("same"))
                QTest::keyClick(ui->window, Qt::Key_Backspace);
        } else if (change == QLatin1String("removed")) {
            QTRY_VERIFY(ui->visibleItem("keptAttachmentRemoveButton"));
            QVERIFY(ui->click("keptAttachmentRemoveButton"));
        } else if (change == QLatin1String("added")) {
            // The folder is deleted at the end of this branch. That is enough here, since the row
            // using it discards its changes and does not save the file.
            QTemporaryDir folder;
            QFile file(folder.filePath(QStringLiteral("plan.txt")));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("plan") == 4);
            file.close();
            model->addFiles({QUrl::fromLocalFile(file.fileName())});
            QTRY_COMPARE(model->newAttachments()->rowCount(), 1);
        }
        // A QPointer turns null when the page is destroyed, which is how the test sees that Esc or
        // Back has left it.
        QPointer<QQuickItem> page = ui->visibleItem("cardDetailPage");
        // A lambda because the cancel rows leave a second time, to see that the question comes
        // again.
        auto leave = [&] {
            if (way == QLatin1String("escape"))
                QTest::keyClick(ui->window, Qt::Key_Escape);
            else if (way == QLatin1String("back"))
                QVERIFY(ui->click("cardDetailBackButton"));
            else
                ui->window->close();
        };
        leave();
        if (!answer.isEmpty()) {
            QTRY_VERIFY(ui->visibleItem("discardConfirmButton"));
            // While the question is open nothing may have been left yet: the page exists and the
            // editor is still active.
            QVERIFY(page);
            QVERIFY(model->editing());
            QVERIFY(ui->click(answer));
        }
        if (answer.isEmpty() || answer == QLatin1String("discardConfirmButton")) {
            // Closing hides the window and does not pop the page, so this way is judged by the
            // window and the other two by the page.
            if (way == QLatin1String("close"))
                QTRY_VERIFY(!ui->window->isVisible());
            else
                QTRY_VERIFY(!page);
        } else {
            QTRY_VERIFY(!ui->visibleItem("discardConfirmButton"));
            QVERIFY(page && ui->window->isVisible());
            QVERIFY(model->editing());
            // Cancel must keep the change itself, not just the open editor; otherwise the second
            // attempt would leave without asking.
            QVERIFY(model->hasUnsavedChanges());
            leave();
            QTRY_VERIFY(ui->visibleItem("discardConfirmButton"));
        }
        // Nothing was saved on the way out.
        QCOMPARE(runTask(ui->app->runtime()->cardService().getCardHistory(card.cardId, *f->vault))
                     .size(),
                 1);
    }

    // Two devices wrote revision 2 of the card independently (each from revision 1, before
    // they synchronised): the history lists both, each with its device.
    void divergentRevisions() {
        // A second device of the same owner: the same phrase with its own number and name. Its
        // identity can therefore open the desktop's vault by id.
        RuntimeNode laptopNode(2, ownerPhrase, QStringLiteral("Laptop"));
        const auto laptop = laptopNode.create();
        const CorvaneCard first = f->save(QStringLiteral("Plan\nstart"));
        CardStore& desktopCards = ui->app->runtime()->cardStore();
        const QList<Card> shared =
            runTask(desktopCards.getRevisions(first.cardId, f->info.vaultId));
        // Hands revision 1 to the laptop without a sync, giving both devices the same starting
        // point for their own revision 2.
        runTask(laptop->cardStore().saveRevisionsIfAbsent(shared));
        const CorvaneVault laptopVault = laptop->identity().openVault(f->info.vaultId);
        const CorvaneCard fromLaptop = runTask(laptop->cardService().saveCard(
            laptopVault, QStringLiteral("Plan"), QStringLiteral("Plan\nfrom the laptop"), {},
            first.cardId));
        const CorvaneCard fromDesktop =
            f->save(QStringLiteral("Plan\nfrom the desktop"), {}, first.cardId);
        // Neither device knew of the other's edit, so both took the next number, and the number
        // alone no longer identifies a revision.
        QCOMPARE(fromLaptop.revision, fromDesktop.revision);
        // What a sync pass would bring over.
        const QList<Card> laptopRows =
            runTask(laptop->cardStore().getRevisions(first.cardId, f->info.vaultId));
        // The laptop's rows include revision 1, which the desktop already has; only what is absent
        // is added.
        runTask(desktopCards.saveRevisionsIfAbsent(laptopRows));
        runTask(laptop->dispose());

        CardDetailPageModel* model = openCard(*ui, *f, fromDesktop);
        QVERIFY(model);
        QStringList history = shownHistory(*ui);
        QCOMPARE(history.size(), 3);
        QCOMPARE(history.last(), QStringLiteral("1 Test desktop"));
        // The order of the two revisions 2 is not part of the test. Revision 1 is checked on its
        // own, then the rest is sorted; "*" sorts before digits, so the selected revision comes
        // first.
        history.removeLast();
        history.sort();
        QCOMPARE(history, QStringList({"*2 Test desktop", "2 Laptop"}));
        for (const QString tile : {"revisionTile0", "revisionTile1"}) {
            QCOMPARE(ui->visibleItem(tile)->property("divergenceText").toString(),
                     QStringLiteral("Edited on two devices"));
        }
        // Revision 1 exists once, so it carries no such note.
        QCOMPARE(ui->visibleItem("revisionTile2")->property("divergenceText").toString(),
                 QString());

        // Either tile may be the laptop's, so it is found by its device name.
        const QString laptopTile =
            ui->visibleItem("revisionTile0")->property("deviceName") == "Laptop"
                ? QStringLiteral("revisionTile0")
                : QStringLiteral("revisionTile1");
        QVERIFY(ui->click(laptopTile));
        QTRY_COMPARE(shownText(*ui, "cardContentBody"), QStringLiteral("from the laptop"));
        QCOMPARE(shownText(*ui, "revisionHeaderDevice"), QStringLiteral("Laptop"));
        history = shownHistory(*ui);
        history.removeLast();
        history.sort();
        QCOMPARE(history, QStringList({"*2 Laptop", "2 Test desktop"}));

        // The next revision numbers above both.
        QTest::keyClick(ui->window, Qt::Key_E, Qt::ControlModifier);
        QTRY_VERIFY(model->editing());
        QCOMPARE(shownText(*ui, "cardEditorField"), QStringLiteral("Plan\nfrom the laptop"));
        // Saves without typing anything: an unchanged text still becomes a new revision, which
        // continues from the laptop's version.
        QTest::keyClick(ui->window, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!model->editing());
        QCOMPARE(model->currentRevision().revision, 3);
    }

    // Revisions that do not open with the vault's key: the history says so, the rest works.
    void failingHistory() {
        const CorvaneCard card = f->save(QStringLiteral("Secret\ntext"));
        // Another owner's phrase gives another identity. Opening the same vault id with it yields
        // a vault whose key does not fit the stored revisions.
        const CorvaneIdentity stranger = runTask(CorvaneCrypto::restore(otherOwnerPhrase));
        const auto wrongKey =
            std::make_shared<const CorvaneVault>(stranger.openVault(f->info.vaultId));
        CardDetailPageModel* model = openCard(*ui, *f, card, QVariant::fromValue(wrongKey));
        QVERIFY(model);
        QCOMPARE(model->historyState(), CardDetailPageModel::Failed);
        QCOMPARE(shownText(*ui, "revisionHistoryError"),
                 QStringLiteral("Failed to load revision history."));
        QVERIFY(!ui->visibleItem("revisionHistory"));
        // The card was handed to the page with its text, so its content is shown even though its
        // history cannot be opened.
        QCOMPARE(shownText(*ui, "cardContentTitle"), QStringLiteral("Secret"));
    }

    // Files picked or dropped in the editor are saved with the revision, empty ones too.
    void addedFilesAreSaved() {
        QTemporaryDir dir;
        // The file is closed when the lambda returns, so its content is on disk before the model
        // reads it.
        const auto write = [&dir](const QString& name, const QByteArray& bytes) {
            QFile file(dir.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            return QUrl::fromLocalFile(file.fileName());
        };
        // Two awkward cases: an extension in capitals, which must still be recognised as text, and
        // an empty file whose name is nothing but a leading dot and a word, which gets the general
        // binary type.
        const QList<QUrl> files{write(QStringLiteral("notes.TXT"), "some notes"),
                                write(QStringLiteral(".profile"), {})};
        CardDetailPageModel* model = openCard(*ui, *f, f->save(QStringLiteral("Files")));
        QVERIFY(model);
        QAbstractItemModelTester tester(model->newAttachments(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(ui->click("cardEditButton"));
        model->addFiles(files);
        QTRY_COMPARE(model->newAttachments()->rowCount(), 2);
        QTRY_COMPARE(shownText(*ui, "newAttachmentName"), QStringLiteral("notes.TXT"));
        // The add page's row: the size under the name.
        QCOMPARE(shownText(*ui, "newAttachmentSize"), QStringLiteral("10 B"));
        QVERIFY(ui->visibleItem("addAttachmentButton")->isEnabled());
        saveAndWait(*ui, *model);

        const QStringList ids = model->attachmentIds();
        QCOMPARE(ids.size(), 2);
        CorvaneCardService& cards = ui->app->runtime()->cardService();
        // The ids follow the order in which the files were added: notes.TXT first, .profile
        // second.
        const auto notes = runTask(cards.getAttachment(ids.at(0)));
        const auto profile = runTask(cards.getAttachment(ids.at(1)));
        QVERIFY(notes && profile);
        QCOMPARE(notes->mimeType, QStringLiteral("text/plain"));
        QCOMPARE(profile->name, QStringLiteral(".profile"));
        QCOMPARE(profile->mimeType, QStringLiteral("application/octet-stream"));
        QCOMPARE(runTask(cards.readAttachment(ids.at(1), *f->vault)), QByteArray());
        // After the save the files belong to the revision; if they stayed in this list, the next
        // save would add them again.
        QCOMPARE(model->newAttachments()->rowCount(), 0);
    }

    // Each device edited revision 1 into its own revision 2; after they synchronised both pages
    // list both revisions 2, each with its device.
    void divergentRevisionsAfterSync() {
        UiHarness other(true, QSize(1280, 2400));
        // The name has to be set before the start, as the revisions written by this app are to
        // carry it.
        other.node.deviceInfo->name = QStringLiteral("Laptop");
        other.start();
        const auto desktop = ui->app->runtime();
        const auto laptop = other.app->runtime();
        const CorvaneCard first = f->save(QStringLiteral("Plan\nstart"));
        runTask(desktop->startLanServer());
        // Brings revision 1 to the laptop. The desktop's server must be running by now, since its
        // port is read here.
        runTask(laptop->syncWithPeer(QStringLiteral("127.0.0.1"), *desktop->lanServerPort()));
        const CorvaneVault laptopVault = laptop->identity().openVault(f->info.vaultId);
        const CorvaneCard fromLaptop = runTask(
            laptop->cardService().saveCard(laptopVault, QStringLiteral("Plan"),
                                           QStringLiteral("Plan\nby laptop"), {}, first.cardId));
        const CorvaneCard fromDesktop =
            f->save(QStringLiteral("Plan\nby desktop"), {}, first.cardId);
        QCOMPARE(fromLaptop.revision, 2);
        QCOMPARE(fromDesktop.revision, 2);
        runTask(laptop->startLanServer());
        // One pass is started from each side, so both devices end up with both revisions 2
        // whichever way a single pass carries them.
        runTask(desktop->syncWithPeer(QStringLiteral("127.0.0.1"), *laptop->lanServerPort()));
        runTask(laptop->syncWithPeer(QStringLiteral("127.0.0.1"), *desktop->lanServerPort()));

        // The laptop's page gets the vault as opened by the laptop's own identity.
        const QVariant laptopVaultValue =
            QVariant::fromValue(std::make_shared<const CorvaneVault>(laptopVault));
        const QList<std::tuple<UiHarness*, QVariant, CorvaneCard>> pages{
            {ui.get(), f->vaultValue(), fromDesktop}, {&other, laptopVaultValue, fromLaptop}};
        for (const auto& [harness, vault, latest] : pages) {
            QVERIFY(openPage(*harness, vault, f->info.name, latest));
            QStringList history = shownHistory(*harness);
            QCOMPARE(history.size(), 3);
            QCOMPARE(history.takeLast(), QStringLiteral("1 Test desktop"));
            history.sort();
            // Each page was opened with the revision its own device wrote, so that one is
            // selected; the other device's is listed beside it.
            const QStringList expected = latest.deviceName == QStringLiteral("Laptop")
                                             ? QStringList{"*2 Laptop", "2 Test desktop"}
                                             : QStringList{"*2 Test desktop", "2 Laptop"};
            QCOMPARE(history, expected);
            // cleanup() looks at the first harness only, so the second one's warnings have to be
            // checked here.
            QVERIFY(harness->warnings.isEmpty());
        }
    }

    // A pasted picture becomes an attachment; pasted text goes into the field.
    void pasting_data() {
        QTest::addColumn<bool>("picture");
        QTest::newRow("picture") << true;
        QTest::newRow("text") << false;
    }
    void pasting() {
        QFETCH(bool, picture);
        CardDetailPageModel* model = openCard(*ui, *f, f->save(QStringLiteral("Clip")));
        QVERIFY(model);
        QVERIFY(ui->click("cardEditButton"));
        QTRY_VERIFY(ui->visibleItem("cardEditorField"));
        if (picture) {
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::red);
            QGuiApplication::clipboard()->setImage(image);
        } else {
            QGuiApplication::clipboard()->setText(QStringLiteral(" pasted"));
        }
        ui->visibleItem("cardEditorField")->forceActiveFocus();
        // Moves the cursor to the end, so that " pasted" after "Clip" gives "Clip pasted".
        QTest::keyClick(ui->window, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(ui->window, Qt::Key_V, Qt::ControlModifier);
        if (picture) {
            QTRY_COMPARE(model->newAttachments()->rowCount(), 1);
            QVERIFY(shownText(*ui, "newAttachmentName").endsWith(QStringLiteral(".png")));
            // The picture goes to the attachments alone and leaves no trace in the text.
            QCOMPARE(model->editorText(), QStringLiteral("Clip"));
        } else {
            QTRY_COMPARE(model->editorText(), QStringLiteral("Clip pasted"));
            QCOMPARE(model->newAttachments()->rowCount(), 0);
        }
    }

    // A failing save keeps the editor with its input and says why.
    void failingSave() {
        QTemporaryDir dir;
        QFile picked(dir.filePath(QStringLiteral("scan.pdf")));
        QVERIFY(picked.open(QIODevice::WriteOnly));
        picked.write("%PDF");
        picked.close();
        CardDetailPageModel* model = openCard(*ui, *f, f->save(QStringLiteral("Before")));
        QVERIFY(model);
        QVERIFY(ui->click("cardEditButton"));
        typeInEditor(*ui, QStringLiteral("After"));
        model->addFiles({QUrl::fromLocalFile(picked.fileName())});
        // The file must have been taken in before the storage is blocked, so that it is the save
        // that fails and not the adding.
        QTRY_COMPARE(model->newAttachments()->rowCount(), 1);
        // A file where the attachments' folder belongs: the new attachment cannot be stored.
        const QString folder = ui->app->runtime()->attachmentStorage().folder();
        QVERIFY(QDir(folder).removeRecursively());
        // Makes sure the parent exists, as the attachments' folder may not have been created yet
        // and the blocking file could then not be opened.
        QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QVERIFY(ui->click("cardSaveButton"));
        QTRY_VERIFY(ui->message().startsWith(QStringLiteral("Failed to save revision: ")));
        QVERIFY(model->editing());
        // The saving state has to be reset after the failure, or the button would stay disabled
        // and the user could not try again.
        QVERIFY(!model->saving());
        QCOMPARE(shownText(*ui, "cardEditorField"), QStringLiteral("After"));
        QCOMPARE(model->newAttachments()->rowCount(), 1);
        QVERIFY(ui->visibleItem("cardSaveButton")->isEnabled());
    }

    // With a screen reader on, the history reads as radio buttons with the shown revision
    // checked: when the card opens, after another is clicked and after a save. The screen reader
    // may start before the page opens or while it shows.
    void historyTilesAreRadioButtons_data() {
        QTest::addColumn<bool>("readerFirst");
        QTest::newRow("reader first") << true;
        QTest::newRow("reader later") << false;
    }
    void historyTilesAreRadioButtons() {
        QFETCH(bool, readerFirst);
        // Empty until the chosen moment. It is destroyed at the end of the test and switches
        // accessibility off for the next one.
        std::optional<ActiveAccessibility> accessibility;
        if (readerFirst)
            accessibility.emplace();
        const CorvaneCard first = f->save(QStringLiteral("Plan\none"));
        const CorvaneCard second = f->save(QStringLiteral("Plan\ntwo"), {}, first.cardId);
        CardDetailPageModel* model = openCard(*ui, *f, second);
        QVERIFY(model);
        // The tiles exist by now, so they have to report their state to a reader that was not
        // there when they were created.
        if (!readerFirst)
            accessibility.emplace();
        QCOMPARE(accessibleHistory(*ui), QStringList({"(x) Revision 2", "( ) Revision 1"}));

        QVERIFY(ui->click("revisionTile1"));
        QTRY_COMPARE(accessibleHistory(*ui), QStringList({"( ) Revision 2", "(x) Revision 1"}));

        QVERIFY(ui->click("cardEditButton"));
        typeInEditor(*ui, QStringLiteral("Plan\nthree"));
        saveAndWait(*ui, *model);
        QCOMPARE(accessibleHistory(*ui),
                 QStringList({"(x) Revision 3", "( ) Revision 2", "( ) Revision 1"}));
    }

    // While editing, a click on another revision asks first: kept editing, the shown revision
    // stays the checked one.
    void historyCheckStaysWhileAsking() {
        const ActiveAccessibility accessibility;
        const CorvaneCard first = f->save(QStringLiteral("Plan\none"));
        const CorvaneCard second = f->save(QStringLiteral("Plan\ntwo"), {}, first.cardId);
        CardDetailPageModel* model = openCard(*ui, *f, second);
        QVERIFY(model);
        QVERIFY(ui->click("cardEditButton"));
        typeInEditor(*ui, QStringLiteral("Plan\nchanged"));
        QVERIFY(ui->click("revisionTile1"));
        QTRY_VERIFY(discardDialogOpen(*ui));
        // The click must not check the tile by itself: while the question is open, revision 2 is
        // still the one shown.
        QCOMPARE(accessibleHistory(*ui), QStringList({"(x) Revision 2", "( ) Revision 1"}));
        QVERIFY(ui->click("discardCancelButton"));
        QTRY_VERIFY(discardDialogClosed(*ui));
        QCOMPARE(accessibleHistory(*ui), QStringList({"(x) Revision 2", "( ) Revision 1"}));
        QVERIFY(model->editing());
    }

    // The page is named after the card it shows, not its vault.
    void pageIsNamedAfterTheCard() {
        // The two revisions have different titles, so the test can tell whether the name follows
        // the shown revision or sticks to the first one.
        const ActiveAccessibility accessibility;
        const CorvaneCard first = f->save(QStringLiteral("Passport\nnumber"));
        const CorvaneCard second = f->save(QStringLiteral("Travel\nnumber"), {}, first.cardId);
        QVERIFY(openCard(*ui, *f, second));
        QCOMPARE(accessibleName(ui->visibleItem("cardDetailPage")), QStringLiteral("Travel"));
        QVERIFY(ui->click("revisionTile1"));
        QTRY_COMPARE(accessibleName(ui->visibleItem("cardDetailPage")), QStringLiteral("Passport"));
    }

private:
    // Declared before the fixture, so that the fixture would also be destroyed first if cleanup()
    // had not reset them.
    std::unique_ptr<UiHarness> ui;
    std::unique_ptr<CardFixture> f;
};

QTEST_MAIN(TestCardDetail)
#include "test_card_detail.moc"
