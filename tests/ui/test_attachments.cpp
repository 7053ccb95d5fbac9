/*
 * Follows card attachments from saved bytes to tiles, the viewer, and a saved or staged file. A
 * Session starts the interface, saves a card through CardFixture and pushes a small QML page whose
 * tiles load their content by id; clicking a tile opens the viewer, which a test then drives by
 * button or through its model. Loading and saving finish later in the event loop, so tests wait
 * with QTRY checks before reading models or pressing on. The id list model and the share staging
 * are also tested alone, without a window.
 */
#include "features/app/theme.h"
#include "features/cards/attachment_viewer.h"
#include "features/cards/revision_attachment.h"
#include "platform/share/share_facility.h"
#include "tests/ui/card_fixture.h"
#include "tests/ui/ui_harness.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>

using namespace corvane;
using namespace corvane::test;

namespace {

// Encodes a plain picture in memory. Only its pixel size and its exact bytes matter to the tests:
// the size tells a scaled thumbnail from the full picture, and the bytes are compared after a
// save.
QByteArray pngBytes(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Enough to stand for a document whose bytes are carried, saved and staged; the tests compare them
// and never render a page.
const QByteArray pdfBytes = QByteArrayLiteral("%PDF-1.4\n% a small document\n%%EOF\n");

// Every visible item of that name, in scene order.
QList<QQuickItem*> visibleItems(const QQuickWindow& window, const QString& name) {
    // Walks depth first, listing a parent before its children. A hidden item ends the walk for its
    // whole subtree, while a match does not, so nested items of the same name are found too. The
    // lambda sits in a std::function because it has to call itself.
    QList<QQuickItem*> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        if (item->objectName() == name)
            found << item;
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(window.contentItem());
    return found;
}

// Pushes QML pages the way the card screens do, with the window's own pushPage.
class PagePusher {
public:
    // Keeps a reference to the harness and compiles on its engine, so the harness must outlive the
    // pusher.
    PagePusher(UiHarness& ui, const QByteArray& qml)
        : m_ui(ui)
        , m_component(&ui.engine) {
        // The source comes from memory; the URL only names it in error messages and serves as the
        // base for relative references.
        m_component.setData(qml, QUrl(QStringLiteral("qrc:/test/AttachmentsTestPage.qml")));
        if (m_component.isError())
            qWarning() << m_component.errorString();
    }

    // Calls the window's QML function by name, with arguments and result passed as QVariant. The
    // result is null when no page came back, which callers check. The component is passed by
    // pointer, so this object has to stay alive while the page is being made.
    QObject* push(const QVariantMap& properties) {
        QVariant page;
        QMetaObject::invokeMethod(m_ui.window, "pushPage", Q_RETURN_ARG(QVariant, page),
                                  Q_ARG(QVariant, QVariant::fromValue(&m_component)),
                                  Q_ARG(QVariant, properties));
        return page.value<QObject*>();
    }

private:
    UiHarness& m_ui;
    QQmlComponent m_component;
};

// The aliases lead the properties given to push() on to the tiles inside. The object name lets a
// test find the page later and assign a new id list to it. The width leaves 16 on the right to
// match x on the left.
const QByteArray tilesPage = "import QtQuick\n"
                             "import QtQuick.Controls\n"
                             "import Corvane.Ui\n"
                             "Page {\n"
                             "    property alias app: tiles.app\n"
                             "    property alias vault: tiles.vault\n"
                             "    property alias attachmentIds: tiles.attachmentIds\n"
                             "    objectName: \"attachmentsTestPage\"\n"
                             "    RevisionAttachments {\n"
                             "        id: tiles\n"
                             "        x: 16\n"
                             "        y: 16\n"
                             "        width: parent.width - 32\n"
                             "    }\n"
                             "}\n";

// For opening the viewer directly, where no tile click would lead to it.
const QByteArray viewerPage = "import Corvane.Ui\n"
                              "AttachmentViewerPage {}\n";

} // namespace

class TestAttachments : public QObject {
    Q_OBJECT

private:
    // Member order matters: ui is built first because tiles needs its engine, and it is destroyed
    // last, after the pusher and the card fixture that depend on it.
    struct Session {
        UiHarness ui{true};
        std::unique_ptr<CardFixture> cards;
        PagePusher tiles{ui, tilesPage};

        Session() {
            // The start has to come first, since the card fixture is built on the runtime that the
            // started app provides.
            ui.start();
            cards = std::make_unique<CardFixture>(*ui.app->runtime());
        }

        // Saves a card with these attachments and shows its tiles, `extraIds` after them.
        void showTiles(QList<CorvaneAttachmentInput> attachments, QStringList extraIds = {}) {
            // The saved card supplies the real ids, in its own order. Those in extraIds are simply
            // appended, which is how a test shows an id that has no attachment behind it.
            const CorvaneCard card = cards->save(QStringLiteral("Trip\nnotes"), attachments);
            QVariantMap properties{
                {QStringLiteral("app"), QVariant::fromValue(ui.app.get())},
                {QStringLiteral("vault"), cards->vaultValue()},
                {QStringLiteral("attachmentIds"), QVariant(card.attachmentIds + extraIds)}};
            // QVERIFY leaves the function with a plain return on failure, so this helper must stay
            // void.
            QVERIFY(tiles.push(properties));
        }

        // The tiles' models, in order (a Repeater's delegates have no QObject parent).
        QList<RevisionAttachmentModel*> tileModels() const {
            // Goes through the visible tiles, so the order is that of the scene and the index
            // matches the tile on screen. Each tile is expected to hold one model; tileModel()
            // relies on that when it reads the names.
            QList<RevisionAttachmentModel*> models;
            for (QQuickItem* tile : visibleItems(*ui.window, QStringLiteral("attachmentTile")))
                models << tile->findChild<RevisionAttachmentModel*>();
            return models;
        }

        // Returns the first match, or null when no tile has the name. Callers first wait until the
        // tile shows its content, because they use the result at once.
        RevisionAttachmentModel* tileModel(const QString& name) const {
            for (auto* model : tileModels()) {
                if (model->name() == name)
                    return model;
            }
            return nullptr;
        }

        // Looked up afresh on each call and null while no viewer page is visible, so a test waits
        // for something on that page before using it.
        AttachmentViewerModel* viewer() const {
            QQuickItem* page = ui.visibleItem(QStringLiteral("attachmentViewerPage"));
            return page ? page->findChild<AttachmentViewerModel*>() : nullptr;
        }

        // The text of the first visible item of that name; empty when none.
        QString textOf(const QString& name) const {
            QQuickItem* item = ui.visibleItem(name);
            return item ? item->property("text").toString() : QString();
        }

        // Searched for as a plain QObject under the page, not as a visible item, so it is found
        // while closed as well.
        QObject* saveDialog() const {
            QQuickItem* page = ui.visibleItem(QStringLiteral("attachmentViewerPage"));
            return page ? page->findChild<QObject*>(QStringLiteral("viewerSaveDialog")) : nullptr;
        }

        // False for a missing button as well as for a disabled one. A negated check therefore
        // means "disabled" only while the page is known to be showing.
        bool buttonEnabled(const QString& name) const {
            QQuickItem* button = ui.visibleItem(name);
            return button && button->isEnabled();
        }
    };

private slots:
    void initTestCase() { prepareQuickUi(); }

    // A picture, a PDF and an id without metadata: a thumbnail, a file tile and the id, in
    // order, 12 apart.
    void tilesShowPictureFileAndId() {
        Session s;
        // Wider than high and larger than a tile, so a square 180 by 180 thumbnail cannot be
        // mistaken for the original.
        const QByteArray png = pngBytes({640, 400});
        s.showTiles({{QStringLiteral("beach.png"), QStringLiteral("image/png"), png},
                     {QStringLiteral("report.pdf"), QStringLiteral("application/pdf"), pdfBytes}},
                    {QStringLiteral("missing-attachment")});
        // Each wait covers one of the three outcomes. Once all are reached no tile can still be
        // loading, so the count of loading tiles is checked without waiting.
        QTRY_COMPARE(visibleItems(*s.ui.window, QStringLiteral("attachmentThumbnail")).size(), 1);
        QTRY_COMPARE(visibleItems(*s.ui.window, QStringLiteral("attachmentFile")).size(), 1);
        QTRY_COMPARE(visibleItems(*s.ui.window, QStringLiteral("attachmentError")).size(), 1);
        QCOMPARE(visibleItems(*s.ui.window, QStringLiteral("attachmentLoading")).size(), 0);

        // One row of tiles of one height, whatever each shows.
        const auto tiles = visibleItems(*s.ui.window, QStringLiteral("attachmentTile"));
        QCOMPARE(tiles.size(), 3);
        // With 180 wide tiles and gaps of 12, the offsets from the first tile are 0, 192 and 384.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(tiles.at(i)->size(), QSizeF(180, 180));
            QCOMPARE(tiles.at(i)->y(), tiles.at(0)->y());
            QCOMPARE(tiles.at(i)->x(), tiles.at(0)->x() + i * (180 + 12));
        }
        QCOMPARE(s.textOf(QStringLiteral("attachmentFileName")), QStringLiteral("report.pdf"));
        // The id may break after its hyphen on screen; a screen reader hears it whole.
        QCOMPARE(s.textOf(QStringLiteral("attachmentErrorLabel")).remove(QChar(0x200b)),
                 QStringLiteral("missing-attachment"));
        // Accessibility is a switch for the whole process, so it is on for this query only and
        // turned off again below.
        QAccessible::setActive(true);
        QAccessibleInterface* error = QAccessible::queryAccessibleInterface(
            s.ui.visibleItem(QStringLiteral("attachmentError")));
        QVERIFY(error);
        QCOMPARE(error->text(QAccessible::Name), QStringLiteral("missing-attachment"));
        QAccessible::setActive(false);
        QCOMPARE(s.tileModel(QStringLiteral("report.pdf"))->kind(), QStringLiteral("pdf"));
        QCOMPARE(s.tileModels().at(2)->state(), RevisionAttachmentModel::Failed);
        QCOMPARE(s.tileModels().at(2)->errorText(),
                 QStringLiteral("Attachment metadata not found: missing-attachment"));

        // Decoded at the size shown, in device pixels, not at the picture's own.
        const qreal ratio = s.ui.window->effectiveDevicePixelRatio();
        // At a ratio of 1 this is 180 by 180 pixels, at 2 it is 360 by 360, though the picture
        // itself is 640 by 400. The item on screen must hold an image of that same size, so
        // nothing is scaled up on a dense display.
        const QImage thumbnail = s.tileModel(QStringLiteral("beach.png"))->thumbnail();
        QCOMPARE(thumbnail.size(), QSize(180, 180) * ratio);
        QCOMPARE(s.ui.visibleItem(QStringLiteral("attachmentThumbnailPicture"))
                     ->property("image")
                     .value<QImage>()
                     .size(),
                 thumbnail.size());

        // A new order keeps every tile and its loaded content.
        QAbstractItemModelTester tester(s.ui.window->findChild<AttachmentIdListModel*>(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The model pointers are kept to be compared after the change. Equal pointers in a new
        // order show that the tiles were moved; rebuilt tiles would have new models and would load
        // again.
        const auto before = s.tileModels();
        QStringList reversed;
        for (auto* model : before)
            reversed.prepend(model->attachmentId());
        s.ui.visibleItem(QStringLiteral("attachmentsTestPage"))
            ->setProperty("attachmentIds", reversed);
        QTRY_COMPARE(s.tileModels().value(0), before.at(2));
        // The picture was first and is now last. Its state is read without waiting, because a tile
        // that was merely moved has nothing to load.
        QCOMPARE(s.tileModels(), (QList{before.at(2), before.at(1), before.at(0)}));
        QCOMPARE(s.tileModels().at(2)->state(), RevisionAttachmentModel::Picture);
        QVERIFY(s.ui.warnings.isEmpty());
    }

    // A new id list moves, inserts and removes rows, never resets.
    void idListChangesRowByRow_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("moved") << QStringList{"a", "b", "c"} << QStringList{"c", "a", "b"};
        // Inserts both before the first row and between two kept ones, so a row number must
        // account for the rows already inserted.
        QTest::newRow("inserted") << QStringList{"a", "c"} << QStringList{"x", "a", "b", "c"};
        QTest::newRow("removed") << QStringList{"a", "b", "c", "d"} << QStringList{"b", "d"};
        // Mixes the three kinds of change: b goes, x comes, and c passes a.
        QTest::newRow("all of them") << QStringList{"a", "b", "c"} << QStringList{"c", "x", "a"};
        QTest::newRow("emptied") << QStringList{"a", "b"} << QStringList{};
    }
    void idListChangesRowByRow() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        AttachmentIdListModel model;
        // The tester listens to the model's signals and fails the test when they do not agree with
        // its rows, so a wrong row range is caught even if the final list is right.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setIds(before);
        // The spy is created after the first list is set, so it counts only what the second call
        // does.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setIds(after);
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.index(row).data(AttachmentIdListModel::AttachmentIdRole).toString();
        QCOMPARE(shown, after);
        QCOMPARE(model.ids(), after);
        QCOMPARE(resets.size(), 0);
    }

    // Picture bytes the decoder cannot read: the tile names the file, the viewer says so.
    void undecodablePicture() {
        Session s;
        // The literal is split after \x18 because the f of "ftyp" is a hexadecimal digit and would
        // be read as part of the escape. QByteArrayLiteral takes its length from the array, so the
        // leading zero bytes are kept.
        s.showTiles({{QStringLiteral("holiday.heic"), QStringLiteral("image/heic"),
                      QByteArrayLiteral("\x00\x00\x00\x18"
                                        "ftypheic not really")}});
        QTRY_COMPARE(s.textOf(QStringLiteral("attachmentErrorLabel")),
                     QStringLiteral("holiday.heic"));
        // The error tile does not open the viewer.
        QVERIFY(s.ui.click(QStringLiteral("attachmentError")));
        QVERIFY(!s.ui.visibleItem(QStringLiteral("attachmentViewerPage")));

        // The error tile opens nothing, so the viewer is pushed by hand with the data the tile's
        // model holds. This shows that the viewer copes with such bytes on its own.
        PagePusher viewer(s.ui, viewerPage);
        QVERIFY(viewer.push(
            {{QStringLiteral("app"), QVariant::fromValue(s.ui.app.get())},
             {QStringLiteral("attachment"), s.tileModel(QStringLiteral("holiday.heic"))->data()}}));
        QTRY_VERIFY(s.ui.visibleItem(QStringLiteral("viewerUndecodable")));
        QCOMPARE(s.ui.visibleItem(QStringLiteral("viewerUndecodable"))->property("text"),
                 QStringLiteral("Unable to display this image."));
        QVERIFY(!s.ui.visibleItem(QStringLiteral("viewerPicture")));
    }

    // Clicking a picture opens it whole in the viewer; Save writes the very bytes.
    void viewerShowsAndSavesPicture() {
        Session s;
        const QByteArray png = pngBytes({640, 400});
        s.showTiles({{QStringLiteral("beach.png"), QStringLiteral("image/png"), png}});
        QTRY_VERIFY(s.ui.visibleItem(QStringLiteral("attachmentThumbnail")));
        QVERIFY(s.ui.click(QStringLiteral("attachmentThumbnail")));
        QTRY_VERIFY(s.ui.visibleItem(QStringLiteral("viewerPicture")));
        QCOMPARE(s.ui.visibleItem(QStringLiteral("viewerTitle"))->property("text"),
                 QStringLiteral("beach.png"));
        // Taken once the picture is visible, and used for as long as this page stays open. The
        // picture here has its full size, unlike the tile's thumbnail.
        AttachmentViewerModel* viewer = s.viewer();
        QCOMPARE(viewer->picture().size(), QSize(640, 400));
        // The viewer shares the tile's bytes.
        QCOMPARE(attachmentDataFromVariant(viewer->data()).get(),
                 s.tileModel(QStringLiteral("beach.png"))->attachmentData().get());
        // One step from the unzoomed 1.0 gives zoomStep itself, so the two can be compared
        // directly.
        viewer->zoomIn();
        QCOMPARE(viewer->zoom(), AttachmentViewerModel::zoomStep);
        // Zoomed around the middle of the view.
        QQuickItem* view = s.ui.visibleItem(QStringLiteral("viewerPictureView"));
        // Half of the overflow lies to the left of the view. Content 800 wide in a view of 600,
        // for example, has to sit at 100.
        QCOMPARE(view->property("contentX").toReal(),
                 (view->property("contentWidth").toReal() - view->width()) / 2);
        QVERIFY(s.ui.click(QStringLiteral("viewerZoomResetButton")));
        QCOMPARE(viewer->zoom(), 1.0);

        // The folder and the copy in it are deleted when the test ends.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("copy.png"));
        // Only starts the save: busy is already set when the call returns, and the message arrives
        // later from the event loop. That is why busy is checked first, before anything lets
        // events run.
        viewer->save(QUrl::fromLocalFile(path));
        // Share waits while the save runs.
        QVERIFY(viewer->busy());
        QTRY_VERIFY(!s.buttonEnabled(QStringLiteral("viewerShareButton")));
        QTRY_COMPARE(s.ui.message(), QStringLiteral("Attachment saved."));
        QVERIFY(s.buttonEnabled(QStringLiteral("viewerShareButton")));
        QVERIFY(s.buttonEnabled(QStringLiteral("viewerSaveButton")));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), png);

        // A write that fails says why.
        viewer->save(QUrl::fromLocalFile(folder.filePath(QStringLiteral("no/such/folder/x.png"))));
        QTRY_VERIFY(s.ui.message().startsWith(QStringLiteral("Failed to save attachment: ")));
        // A failed save has to release the busy state too, or Save and Share would stay disabled
        // on this page.
        QTRY_VERIFY(!viewer->busy());
    }

    // Save opens the dialog (Share waits meanwhile); cancelling it changes nothing.
    void cancelledSaveDialog() {
        Session s;
        s.showTiles({{QStringLiteral("report.pdf"), QStringLiteral("application/pdf"), pdfBytes}});
        QTRY_VERIFY(s.ui.visibleItem(QStringLiteral("attachmentFile")));
        QVERIFY(s.ui.click(QStringLiteral("attachmentFile")));
        QTRY_VERIFY(s.ui.visibleItem(QStringLiteral("viewerFile")));
        QCOMPARE(s.ui.visibleItem(QStringLiteral("viewerMimeType"))->property("text"),
                 QStringLiteral("application/pdf"));

        // As the Save button does, without the dialog (offscreen has none): it is set up to
        // propose the name, then cancelled.
        QVERIFY(s.viewer()->beginSave());
        // Read after beginSave(), which fills in the title, suffix and proposed file for this
        // attachment.
        QObject* dialog = s.saveDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->property("title"), QStringLiteral("Save attachment"));
        QCOMPARE(dialog->property("defaultSuffix"), QStringLiteral("pdf"));
        QCOMPARE(dialog->property("selectedFile").toUrl().fileName(), QStringLiteral("report.pdf"));
        // No file is being written yet; an open choice in the dialog is enough to hold back both
        // buttons.
        QTRY_VERIFY(!s.buttonEnabled(QStringLiteral("viewerShareButton")));
        QVERIFY(!s.buttonEnabled(QStringLiteral("viewerSaveButton")));
        // Emits the dialog's own signal by name, which reaches the page in the same way as a real
        // cancel.
        QMetaObject::invokeMethod(dialog, "rejected");
        QTRY_VERIFY(s.buttonEnabled(QStringLiteral("viewerShareButton")));
        QVERIFY(s.buttonEnabled(QStringLiteral("viewerSaveButton")));
        // Cancelling is neither a success nor a failure, so no message may appear.
        QCOMPARE(s.ui.message(), QString());
    }

    // A name the save dialog cannot propose fails before any dialog.
    void refusedName() {
        Session s;
        s.showTiles({{QStringLiteral("notes:draft.txt"), QStringLiteral("text/plain"),
                      QByteArrayLiteral("draft")}});
        QTRY_VERIFY(s.ui.visibleItem(QStringLiteral("attachmentFile")));
        QVERIFY(s.ui.click(QStringLiteral("attachmentFile")));
        QTRY_VERIFY(s.ui.visibleItem(QStringLiteral("viewerFile")));
        // The real button can be clicked here, unlike in the cancel test, because the name is
        // refused before a dialog would open.
        QVERIFY(s.ui.click(QStringLiteral("viewerSaveButton")));
        QTRY_COMPARE(s.ui.message(),
                     QStringLiteral("Failed to save attachment: The file name \"notes:draft.txt\" "
                                    "contains the character :, which a file name cannot hold."));
        QVERIFY(!s.saveDialog()->property("visible").toBool());
        // A refusal has to end the save that was begun, leaving both buttons ready for another
        // try.
        QVERIFY(s.buttonEnabled(QStringLiteral("viewerSaveButton")));
        QVERIFY(s.buttonEnabled(QStringLiteral("viewerShareButton")));
    }

    // Linux has no share window.
    void shareUnavailable() {
        Session s;
        s.showTiles({{QStringLiteral("report.pdf"), QStringLiteral("application/pdf"), pdfBytes}});
        QTRY_VERIFY(s.ui.visibleItem(QStringLiteral("attachmentFile")));
        QVERIFY(s.ui.click(QStringLiteral("attachmentFile")));
        QTRY_VERIFY(s.ui.visibleItem(QStringLiteral("viewerShareButton")));
        QVERIFY(s.ui.click(QStringLiteral("viewerShareButton")));
        QTRY_COMPARE(s.ui.message(), QStringLiteral("Sharing is not available on this device."));
        // Waited for separately, as the message may show before the button is enabled again.
        QTRY_VERIFY(s.buttonEnabled(QStringLiteral("viewerShareButton")));
        // Back to the card.
        QVERIFY(s.ui.click(QStringLiteral("viewerBackButton")));
        // Leaving takes the viewer page away, and the page with the tiles must still be there
        // beneath it.
        QTRY_VERIFY(!s.ui.visibleItem(QStringLiteral("attachmentViewerPage")));
        QVERIFY(s.ui.visibleItem(QStringLiteral("attachmentFile")));
    }

    // What a share window gets: the content as <temp>/<UUID v4>/<name>.
    void stagedShareFile() {
        const QString path = ShareFacility::stageFile(pdfBytes, QStringLiteral("report.pdf"));
        const QFileInfo file(path);
        // A failed check returns from the function at once, so a scope guard removes the folder on
        // every way out.
        const auto cleanup = qScopeGuard([&] { QDir(file.absolutePath()).removeRecursively(); });
        QCOMPARE(file.fileName(), QStringLiteral("report.pdf"));
        // Both sides go through QFileInfo so that they are compared as absolute paths in the same
        // form.
        QCOMPARE(QFileInfo(file.absolutePath()).absolutePath(),
                 QFileInfo(QDir::tempPath()).absoluteFilePath());
        // A folder name that is not a UUID parses to a null one, whose version is not Random, so
        // this checks the format as well.
        QCOMPARE(QUuid::fromString(QFileInfo(file.absolutePath()).fileName()).version(),
                 QUuid::Random);
        QFile staged(path);
        QVERIFY(staged.open(QIODevice::ReadOnly));
        QCOMPARE(staged.readAll(), pdfBytes);
    }

    // A name from another device never writes outside the staging folder.
    void stagedNamesStayInTheirFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("staged");
        QTest::newRow("plain") << "report.pdf"
                               << "report.pdf";
        // Only the part after the last separator is kept.
        QTest::newRow("up and out") << "../../evil.exe"
                                    << "evil.exe";
        // Backslashes count as separators on every platform, even where the local file system
        // would accept them in a name.
        QTest::newRow("windows path") << "..\\..\\Startup\\run.bat"
                                      << "run.bat";
        // Nothing usable is left of this name or of the empty one below, so both fall back to a
        // fixed name.
        QTest::newRow("only dots") << ".."
                                   << "attachment";
        QTest::newRow("empty") << ""
                               << "attachment";
        // Dots and spaces are stripped from the end together until neither is left; removing one
        // kind once would leave "notes. ." here.
        QTest::newRow("trailing dots and spaces") << "notes. . "
                                                  << "notes";
        // One underscore replaces each refused character, so the * and ? next to each other become
        // two.
        QTest::newRow("stream and wildcards") << "a:b*?.txt"
                                              << "a_b__.txt";
        // Windows reserves CON even when an extension follows, so the name gets a prefix and keeps
        // its extension.
        QTest::newRow("device name") << "CON.txt"
                                     << "_CON.txt";
        // The emoji takes two UTF-16 units in a QString, and both must survive the cleaning.
        QTest::newRow("emoji kept") << "\U0001F4F7 scan.jpg"
                                    << "\U0001F4F7 scan.jpg";
    }
    void stagedNamesStayInTheirFolder() {
        QFETCH(QString, name);
        QFETCH(QString, staged);
        QCOMPARE(ShareFacility::stagedName(name), staged);
        // Given the raw name, not the cleaned one, to show that stageFile() does the cleaning
        // itself.
        const QString path = ShareFacility::stageFile("x", name);
        const auto cleanup =
            qScopeGuard([&] { QDir(QFileInfo(path).absolutePath()).removeRecursively(); });
        // The file's folder must lie directly in the temporary folder. A name that climbed out
        // with ".." or added a folder of its own would change this grandparent path.
        QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).absolutePath(),
                 QFileInfo(QDir::tempPath()).absoluteFilePath());
    }
};

// The class is declared in a source file, so its generated meta-object code has to be included
// after it, on the next line.
QTEST_MAIN(TestAttachments)
#include "test_attachments.moc"
