/*
 * Tests the add card page through its window: clicks, keys, drops and the clipboard go in, and the
 * visible items, the page model and the cards in the vault are checked. Each test builds its own
 * Screen, which starts the app, makes a vault and pushes the page for it. Reading files and saving
 * finish later on the event loop, so their results are awaited with the QTRY macros, while a plain
 * QVERIFY or QCOMPARE states what must already hold at that point.
 */
#include "features/cards/add_card_page.h"
#include "tests/ui/card_fixture.h"
#include "tests/ui/ui_harness.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

using namespace corvane;
using namespace corvane::test;

namespace {

const QString pageUrl = QStringLiteral("qrc:/Corvane/Ui/pages/AddCardPage.qml");

// Asks the card service directly, so it tells what was really saved, whatever the page shows.
QList<CorvaneCard> storedCards(const CardFixture& cards) {
    return runTask(cards.runtime.cardService().getNewestCards(*cards.vault));
}

// Files for picking, in a folder of their own.
class PickFolder {
public:
    // The content is just "x" repeated, so a MIME type such as image/jpeg can only come from the
    // name. A size of 0 makes an empty file. A failed write ends the whole run, as the tests would
    // otherwise check the wrong thing.
    QUrl file(const QString& name, qsizetype size) {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(size, 'x')) != size)
            qFatal("cannot write a picked file");
        return QUrl::fromLocalFile(file.fileName());
    }
    QUrl missing() const { return QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone"))); }

private:
    // Deleted together with the Screen, so picked files last for one test.
    QTemporaryDir m_dir;
};

} // namespace

class TestAddCard : public QObject {
    Q_OBJECT

private:
    // The workspace with a vault, and the add card page pushed for it.
    struct Screen {
        // An invalid variant means the vault of the fixture. A valid one that holds a null
        // SharedVault is passed on as it is, which gives a page without an open vault.
        explicit Screen(QVariant vault = {})
            : cards(startedRuntime(ui)) {
            const QVariantMap properties{
                {QStringLiteral("app"), QVariant::fromValue<QObject*>(ui.app.get())},
                {QStringLiteral("vault"), vault.isValid() ? vault : cards.vaultValue()},
                {QStringLiteral("vaultName"), QStringLiteral("Personal")}};
            QVariant pushed;
            // Functions declared in QML take and return QVariant, so the arguments are wrapped and
            // the pushed page is unwrapped from the result.
            QMetaObject::invokeMethod(ui.window, "pushPage", Q_RETURN_ARG(QVariant, pushed),
                                      Q_ARG(QVariant, QUrl(pageUrl)), Q_ARG(QVariant, properties));
            page = pushed.value<QQuickItem*>();
            model = ui.find<AddCardPageModel>(QStringLiteral("addCardModel"));
            settleWindow(*ui.window);
        }

        // Runs while the members of Screen are still being initialised, so it is static and uses
        // nothing but the harness. If the workspace does not appear it only warns, and the test
        // goes on to fail at its own checks.
        static CorvaneRuntime& startedRuntime(UiHarness& ui) {
            ui.start();
            if (!QTest::qWaitFor([&] { return ui.visibleItem(QStringLiteral("addVaultCard")); }))
                qWarning("the workspace did not show");
            return *ui.app->runtime();
        }

        // A null result means the item is not shown; tests use that to see rows and dialogs
        // disappear.
        QQuickItem* item(const QString& name) const { return ui.visibleItem(name); }
        QString content() const {
            return ui.find(QStringLiteral("addCardContentField"))->property("text").toString();
        }
        // Sets the property without key events. A test that depends on real typing uses the
        // harness's type() instead.
        void setContent(const QString& text) {
            ui.find(QStringLiteral("addCardContentField"))->setProperty("text", text);
        }
        QStringList attachmentNames() const {
            QStringList names;
            for (const CorvaneAttachmentInput& input : model->attachments()->inputs())
                names << input.name;
            return names;
        }
        bool pageOpen() const { return item(QStringLiteral("addCardPage")) != nullptr; }

        // Tall enough for the form with a few attachments.
        UiHarness ui{true, {1280, 1000}};
        // Has to stay below ui: its initialiser starts the app through ui, and it keeps a
        // reference to the runtime that ui owns.
        CardFixture cards;
        // Becomes null when the page is deleted, so "!s.page" is how the tests see that it has
        // closed.
        QPointer<QQuickItem> page;
        QPointer<AddCardPageModel> model;
        PickFolder folder;
    };

private slots:
    void initTestCase() { prepareQuickUi(); }

    void loadsCleanlyWithItsTexts() {
        Screen s;
        QVERIFY(s.page && s.model);
        QCOMPARE(s.item("addCardTitle")->property("text").toString(), QStringLiteral("Personal"));
        QCOMPARE(s.item("addCardContentField")->property("placeholderText").toString(),
                 QStringLiteral("First line becomes the card title\u2026\n\nEnter the "
                                "information you want to keep here."));
        // The page takes the focus to the field by itself; nothing was clicked before.
        QVERIFY(s.item("addCardContentField")->hasActiveFocus());
        // Tab leaves the field instead of typing a tab.
        QTest::keyClick(s.ui.window, Qt::Key_Tab);
        QVERIFY(s.item("addCardAddAttachmentButton")->hasActiveFocus());
        // The first Backtab returns to the content field and the second goes on to the top Save
        // button. The empty content checked below shows that none of the three keys typed a tab.
        QTest::keyClick(s.ui.window, Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(s.ui.window, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(s.item("addCardTopSaveButton")->hasActiveFocus());
        QCOMPARE(s.content(), QString());
        // "Add attachment" opens the file dialog.
        QVERIFY(s.ui.click("addCardAddAttachmentButton"));
        QObject* dialog = s.ui.find<QObject>(QStringLiteral("addCardFileDialog"));
        QVERIFY(dialog);
        // The dialog opens and closes with a delay, so both states are awaited. It is dismissed
        // here so that it does not stay over the page for the checks that follow.
        QTRY_VERIFY(dialog->property("visible").toBool());
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY2(s.ui.warnings.isEmpty(), qPrintable(s.ui.warnings.join('\n')));
        // The body is centred and at most 760 wide.
        QQuickItem* form = s.item("addCardForm");
        QCOMPARE(form->width(), 760.0);
        // Leaves (1280 - 760) / 2 = 260 pixels on either side.
        QCOMPARE(form->mapToScene({}).x(), (1280.0 - 760.0) / 2);
    }

    // The body keeps its margins on narrow windows and stops growing at 760.
    void bodyWidthFollowsTheWindow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("bodyWidth");
        // The margins are half of what is left: (480 - 448) / 2 = 16 and, for 800, (800 - 752) / 2
        // = 24. At 1280 the limit of 760 applies instead.
        QTest::newRow("480") << 480 << 448.0;
        QTest::newRow("800") << 800 << 752.0;
        QTest::newRow("1280") << 1280 << 760.0;
    }

    void bodyWidthFollowsTheWindow() {
        QFETCH(int, width);
        QFETCH(qreal, bodyWidth);
        Screen s;
        // The window is resized with the page already open, so this also checks that the layout
        // follows a change.
        s.ui.resize(width, 1000);
        QQuickItem* form = s.item("addCardForm");
        QTRY_COMPARE(form->width(), bodyWidth);
        QCOMPARE(form->mapToScene({}).x(), (width - bodyWidth) / 2);
    }

    // 12 lines high when short, growing with the text up to 24, then scrolling inside.
    void contentFieldGrowsFrom12To24Lines() {
        Screen s;
        QQuickItem* area = s.item("addCardContentField");
        QQuickItem* frame = area->parentItem();
        // The text area grows with all of its text, so the visible height is that of the scroll
        // view around it. That class is private to Qt, hence the search by class name.
        while (frame && !frame->inherits("QQuickScrollView"))
            frame = frame->parentItem();
        QVERIFY(frame);
        const qreal empty = frame->height();
        const auto lines = [&](int count) {
            // Gives exactly count lines: a count of 3 makes "line", "line" and "end", with no
            // empty line after them.
            s.setContent(QStringLiteral("line\n").repeated(count - 1) + QStringLiteral("end"));
            settleWindow(*s.ui.window);
            return frame->height();
        };
        QCOMPARE(lines(12), empty);
        // Six lines more, then twelve (within a pixel of rounding), then no more.
        const qreal six = lines(18) - empty;
        // Without this check a field that never grows would pass the next one, as 0 differs from 2
        // * 0 by less than a pixel. It asks for more than 10 pixels a line.
        QVERIFY(six > 60);
        const qreal full = lines(24);
        QVERIFY2(qAbs(full - empty - 2 * six) <= 1, qPrintable(QString::number(full)));
        QCOMPARE(lines(60), full);
        // The area is taller than its frame, so the rest of the text is reached by scrolling.
        QVERIFY(area->height() > frame->height());
    }

    // Attachments alone are no card.
    void blankTextIsNotSaved() {
        Screen s;
        s.model->addFiles({s.folder.file("photo.jpg", 100)});
        // The file has to be listed before the save, or the refusal would not show that
        // attachments alone are not enough.
        QTRY_COMPARE(s.model->attachments()->rowCount(), 1);
        // Not empty as typed, only once trimmed, and with line breaks and a tab besides spaces.
        s.setContent(QStringLiteral("   \n \t\n  "));
        QVERIFY(s.ui.click("addCardSaveButton"));
        QCOMPARE(s.ui.message(), QStringLiteral("Please enter some content."));
        // Checked right after the click: the text is refused before a save begins.
        QVERIFY(!s.model->saving());
        QVERIFY(s.pageOpen());
        QVERIFY(storedCards(s.cards).isEmpty());
    }

    // Each way of saving stores the trimmed text under its first line and closes the page.
    void savesTrimmedTextAndCloses_data() {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("Save card") << "addCardSaveButton";
        QTest::newRow("top bar Save") << "addCardTopSaveButton";
        // An empty trigger stands for the keyboard shortcut.
        QTest::newRow("Ctrl+S in the field") << "";
    }

    void savesTrimmedTextAndCloses() {
        QFETCH(QString, trigger);
        Screen s;
        s.model->addFiles({s.folder.file("a.png", 10), s.folder.file("b.txt", 20)});
        QTRY_COMPARE(s.model->attachments()->rowCount(), 2);
        // Trimming the whole text gives "Groceries  \nmilk": the blank lines and the indent go,
        // but the two spaces before the inner line break stay. The title is trimmed on its own, so
        // it loses them.
        s.setContent(QStringLiteral("\n  \n   Groceries  \nmilk\n\n"));
        if (trigger.isEmpty()) {
            // The shortcut is pressed with the focus in the text field, which handles keys of its
            // own and could swallow it.
            s.item("addCardContentField")->forceActiveFocus();
            QTest::keyClick(s.ui.window, Qt::Key_S, Qt::ControlModifier);
        } else {
            QVERIFY(s.ui.click(trigger));
        }
        // The page closes after the save, so the cards can be read without another wait.
        QTRY_VERIFY(!s.page);
        QVERIFY(s.ui.visibleItem(QStringLiteral("addVaultCard")));
        const QList<CorvaneCard> stored = storedCards(s.cards);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].text, QStringLiteral("Groceries  \nmilk"));
        QCOMPARE(stored[0].title, QStringLiteral("Groceries"));
        QCOMPARE(stored[0].revision, 1);
        QCOMPARE(stored[0].attachmentIds.size(), 2);
        QVERIFY(s.ui.message().isEmpty());
        QVERIFY2(s.ui.warnings.isEmpty(), qPrintable(s.ui.warnings.join('\n')));
    }

    void rowShowsKindAndSize_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("sizeText");
        // An extension in capitals counts as well. 1280 / 1024 = 1.25, shown with one decimal as
        // 1.3 KB.
        QTest::newRow("Photo.JPG") << "Photo.JPG" << 1280 << "image/jpeg"
                                   << "image"
                                   << "1.3 KB";
        QTest::newRow("scan.pdf") << "scan.pdf" << 10 << "application/octet-stream"
                                  << "file"
                                  << "10 B";
        // A name without a dot is taken as the extension itself.
        QTest::newRow("png") << "png" << 2048 << "image/png"
                             << "image"
                             << "2.0 KB";
        QTest::newRow("archive.tar.gz") << "archive.tar.gz" << 1048576 << "application/octet-stream"
                                        << "file"
                                        << "1.0 MB";
    }

    void rowShowsKindAndSize() {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(QString, mimeType);
        QFETCH(QString, kind);
        QFETCH(QString, sizeText);
        Screen s;
        s.model->addFiles({s.folder.file(name, size)});
        QTRY_VERIFY(s.item("addCardAttachment_0"));
        QCOMPARE(s.model->attachments()->inputs().at(0).mimeType, mimeType);
        QCOMPARE(s.item("addCardAttachment_0")->property("iconKind").toString(), kind);
        QCOMPARE(s.item("addCardAttachmentName_0")->property("text").toString(), name);
        QCOMPARE(s.item("addCardAttachmentSize_0")->property("text").toString(), sizeText);
    }

    // Empty files are left out; a pick with a file that cannot be read adds nothing.
    void picksSkipEmptyFilesAndDropFailures() {
        Screen s;
        // The first file is readable, but it is dropped along with the missing one of the same
        // pick. The second pick is not affected by that.
        s.model->addFiles({s.folder.file("other.txt", 5), s.folder.missing()});
        s.model->addFiles({s.folder.file("empty.txt", 0), s.folder.file("notes.txt", 5)});
        QTRY_COMPARE(s.model->attachments()->rowCount(), 1);
        // The count alone would not tell which of the files was kept.
        QCOMPARE(s.attachmentNames(), QStringList{"notes.txt"});
        QVERIFY(s.ui.message().isEmpty());
    }

    void removingTheSecondKeepsTheOthersInOrder() {
        Screen s;
        // Watches the model during the inserts and the removal below, and reports broken signals
        // or row counts as test failures.
        QAbstractItemModelTester tester(s.model->attachments(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        s.model->addFiles({s.folder.file("first.txt", 1), s.folder.file("second.txt", 2),
                           s.folder.file("third.txt", 3)});
        QTRY_VERIFY(s.item("addCardAttachment_2"));
        // Items are named by row, so after this the third file answers to index 1 and index 2 is
        // gone.
        QVERIFY(s.ui.click("addCardAttachmentRemove_1"));
        QTRY_COMPARE(s.attachmentNames(), QStringList({"first.txt", "third.txt"}));
        QTRY_VERIFY(!s.item("addCardAttachment_2"));
        QCOMPARE(s.item("addCardAttachmentName_1")->property("text").toString(),
                 QStringLiteral("third.txt"));
    }

    void everyControlWaitsDuringASave() {
        Screen s;
        // Large enough that sealing it takes a while.
        s.model->addFiles({s.folder.file("big.bin", 8 * 1024 * 1024)});
        QTRY_VERIFY(s.item("addCardAttachmentRemove_0"));
        s.setContent(QStringLiteral("Note"));
        QVERIFY(s.ui.click("addCardSaveButton"));
        // Not awaited: the save must already be marked as running when the click returns, or a
        // second click could start another.
        QVERIFY(s.model->saving());
        // Each control must still be shown, only disabled; the name is the failure text, so the
        // log tells which one was not.
        for (const char* name : {"addCardBackButton", "addCardTopSaveButton", "addCardSaveButton",
                                 "addCardContentField", "addCardAddAttachmentButton",
                                 "addCardAttachmentRemove_0", "addCardDropArea"})
            QVERIFY2(s.item(name) && !s.item(name)->isEnabled(), name);
        QCOMPARE(s.item("addCardSaveButton")->property("text").toString(),
                 QStringLiteral("Saving\u2026"));
        QVERIFY(s.item("addCardSavingIndicator"));
        // A second save is ignored while the first runs.
        QTest::keyClick(s.ui.window, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!s.page);
        // The ignored shortcut would show up here as a second card.
        QCOMPARE(storedCards(s.cards).size(), 1);
    }

    // The input stays for another try.
    void failedSaveKeepsTheInput_data() {
        QTest::addColumn<bool>("noVault");
        QTest::newRow("no open vault") << true;
        QTest::newRow("runtime disposed") << false;
    }

    void failedSaveKeepsTheInput() {
        QFETCH(bool, noVault);
        Screen s(noVault ? QVariant::fromValue(SharedVault{}) : QVariant());
        s.model->addFiles({s.folder.file("photo.jpg", 100)});
        QTRY_COMPARE(s.model->attachments()->rowCount(), 1);
        // Disposed only now, after the page was built and the file read, so that the save is the
        // one step that fails.
        if (!noVault)
            runTask(s.ui.app->runtime()->dispose());
        s.setContent(QStringLiteral("Keep me"));
        QVERIFY(s.ui.click("addCardSaveButton"));
        QTRY_COMPARE(s.ui.message(), QStringLiteral("Unable to save the card."));
        QVERIFY(!s.model->saving());
        QVERIFY(s.pageOpen());
        QCOMPARE(s.content(), QStringLiteral("Keep me"));
        QCOMPARE(s.attachmentNames(), QStringList{"photo.jpg"});
        // The controls are enabled again, so that the user can retry.
        QVERIFY(s.item("addCardSaveButton")->isEnabled());
        QVERIFY2(s.ui.warnings.isEmpty(), qPrintable(s.ui.warnings.join('\n')));
    }

    // The save still completes, without a word and without touching the stack.
    void pageClosedDuringASave() {
        Screen s;
        s.model->addFiles({s.folder.file("big.bin", 8 * 1024 * 1024)});
        QTRY_COMPARE(s.model->attachments()->rowCount(), 1);
        s.setContent(QStringLiteral("Late"));
        QVERIFY(s.ui.click("addCardSaveButton"));
        // Closes the page through the window, because the Back button is disabled during a save.
        QMetaObject::invokeMethod(s.ui.window, "closePage",
                                  Q_ARG(QVariant, QVariant::fromValue<QObject*>(s.page)));
        // The card is awaited first: it must arrive although the page that started the save was
        // closed.
        QTRY_COMPARE(storedCards(s.cards).size(), 1);
        QTRY_VERIFY(!s.page);
        QVERIFY(s.ui.visibleItem(QStringLiteral("addVaultCard")));
        QVERIFY(s.ui.message().isEmpty());
    }

    // Esc, Back and the window's close button leave an empty page at once, and ask first where
    // text or files would be lost: "Cancel" keeps everything, "Discard" leaves.
    void leavingAsksFirst_data() {
        // An empty answer means that no question is expected. Blank text counts as empty, while a
        // file without text is enough to be asked.
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("attached");
        QTest::addColumn<QString>("answer");
        QTest::newRow("Esc, empty") << "escape"
                                    << "" << false << "";
        QTest::newRow("Esc, blank text") << "escape"
                                         << "   " << false << "";
        QTest::newRow("Esc, cancel") << "escape"
                                     << "Draft" << false << "discardCancelButton";
        QTest::newRow("Esc, discard") << "escape"
                                      << "Draft" << false << "discardConfirmButton";
        QTest::newRow("Esc on the dialog") << "escape"
                                           << "Draft" << false << "escape";
        QTest::newRow("back, a file only") << "back"
                                           << "" << true << "discardCancelButton";
        QTest::newRow("back, discard") << "back"
                                       << "Draft" << true << "discardConfirmButton";
        QTest::newRow("close, empty") << "close"
                                      << "" << false << "";
        QTest::newRow("close, cancel") << "close"
                                       << "Draft" << false << "discardCancelButton";
        QTest::newRow("close, discard") << "close"
                                        << "Draft" << false << "discardConfirmButton";
    }
    void leavingAsksFirst() {
        QFETCH(QString, way);
        QFETCH(QString, typed);
        QFETCH(bool, attached);
        QFETCH(QString, answer);
        Screen s;
        // Typed key by key, so the page sees the change as it would from a user.
        if (!typed.isEmpty())
            QVERIFY(s.ui.type("addCardContentField", typed));
        if (attached) {
            s.model->addFiles({s.folder.file(QStringLiteral("a.txt"), 3)});
            QTRY_COMPARE(s.attachmentNames(), QStringList{QStringLiteral("a.txt")});
        }
        auto leave = [&] {
            if (way == QLatin1String("escape"))
                QTest::keyClick(s.ui.window, Qt::Key_Escape);
            else if (way == QLatin1String("back"))
                QVERIFY(s.ui.click("addCardBackButton"));
            else
                s.ui.window->close();
        };
        leave();
        const bool asked = !answer.isEmpty();
        if (asked) {
            QTRY_VERIFY(s.item("discardConfirmButton"));
            QCOMPARE(s.item("discardChangesText")->property("text").toString(),
                     QStringLiteral("You have unsaved changes. Leaving will discard them."));
            // While the question is open nothing may have been closed yet, neither the page nor,
            // for "close", the window.
            QVERIFY(s.pageOpen());
            QVERIFY(s.ui.window->isVisible());
            // This second Escape goes to the dialog. It must act like "Cancel" and close only the
            // question, so the case is checked in the else branch below.
            if (answer == QLatin1String("escape"))
                QTest::keyClick(s.ui.window, Qt::Key_Escape);
            else
                QVERIFY(s.ui.click(answer));
        }
        if (answer == QLatin1String("discardConfirmButton") || !asked) {
            // Closing the window only hides it, so the page is not expected to be deleted in this
            // case.
            if (way == QLatin1String("close"))
                QTRY_VERIFY(!s.ui.window->isVisible());
            else
                QTRY_VERIFY(!s.page);
        } else {
            QTRY_VERIFY(!s.item("discardConfirmButton"));
            settleWindow(*s.ui.window);
            QVERIFY(s.pageOpen());
            QVERIFY(s.ui.window->isVisible());
            QCOMPARE(s.content(), typed);
            QCOMPARE(s.attachmentNames().size(), attached ? 1 : 0);
            // Asked again the next time: a cancelled question leaves nothing behind.
            leave();
            QTRY_VERIFY(s.item("discardConfirmButton"));
        }
        // Whatever the answer, leaving never saves.
        QVERIFY(storedCards(s.cards).isEmpty());
    }

    void droppedFilesAreAttached() {
        Screen s;
        // The events only point to this data, so it has to outlive both of them.
        auto data = std::make_unique<QMimeData>();
        data->setUrls({s.folder.file("dropped.pdf", 42)});
        const QPoint centre(s.ui.window->width() / 2, s.ui.window->height() / 2);
        // The drag has to enter before the drop: a drop goes to the item that accepted the drag.
        QDragEnterEvent enter(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(s.ui.window, &enter);
        QTRY_VERIFY(s.item("addCardDropHint"));
        QDropEvent drop(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(s.ui.window, &drop);
        QTRY_COMPARE(s.attachmentNames(), QStringList{"dropped.pdf"});
        // The hint must go after the drop, although no leave event is sent.
        QTRY_VERIFY(!s.item("addCardDropHint"));
    }

    // A picture alone on the clipboard becomes a PNG attachment; text is pasted as text.
    void pasteTakesAPicture_data() {
        QTest::addColumn<bool>("picture");
        QTest::newRow("picture") << true;
        QTest::newRow("text") << false;
    }

    void pasteTakesAPicture() {
        QFETCH(bool, picture);
        Screen s;
        // Width and height differ, so a picture that came back turned would not pass the size
        // check.
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        // Setting the clipboard replaces what the case before left there, so it holds either a
        // picture or text, not both.
        if (picture)
            QGuiApplication::clipboard()->setImage(image);
        else
            QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        s.item("addCardContentField")->forceActiveFocus();
        QTest::keyClick(s.ui.window, Qt::Key_V, Qt::ControlModifier);
        if (picture) {
            QTRY_COMPARE(s.model->attachments()->rowCount(), 1);
            const CorvaneAttachmentInput& input = s.model->attachments()->inputs().at(0);
            QVERIFY2(input.name.endsWith(QStringLiteral(".png")), qPrintable(input.name));
            QCOMPARE(input.mimeType, QStringLiteral("image/png"));
            // Decoding as PNG shows that the bytes really have that format and not just the name
            // and the MIME type.
            QCOMPARE(QImage::fromData(input.bytes, "PNG").size(), image.size());
            // The picture went to the attachments only; the field got nothing from the same key
            // press.
            QCOMPARE(s.content(), QString());
        } else {
            QTRY_COMPARE(s.content(), QStringLiteral("pasted"));
            QCOMPARE(s.model->attachments()->rowCount(), 0);
        }
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included at the
// end, where the class is known.
QTEST_MAIN(TestAddCard)
#include "test_add_card.moc"
