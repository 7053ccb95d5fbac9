#include "data/database/app_database.h"
#include "features/app/desktop_setup.h"
#include "features/cards/add_card_page.h"
#include "features/cards/attachment_viewer.h"
#include "features/cards/card_detail_page.h"
#include "tests/cli/cli_runner.h"
#include "tests/ui/ui_harness.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// Moves the nearest scroller around `item` so that the item is in the middle of its view, unless
// it is wholly shown already.
void scrollIntoView(QQuickItem& item) {
    for (QQuickItem* view = item.parentItem(); view; view = view->parentItem()) {
        if (!view->inherits("QQuickFlickable"))
            continue;
        auto* content = view->property("contentItem").value<QQuickItem*>();
        const QRectF box = item.mapRectToItem(content, item.boundingRect());
        const qreal top = view->property("contentY").toReal();
        if (box.top() >= top && box.bottom() <= top + view->height())
            return;
        const qreal first = view->property("originY").toReal();
        const qreal last =
            first + std::max(0.0, view->property("contentHeight").toReal() - view->height());
        view->setProperty("contentY",
                          std::clamp(box.center().y() - view->height() / 2, first, last));
        return;
    }
}

// The desktop program's own set-up on a `--home` folder, with the LAN endpoints on loopback
// and the lifecycle `paused`, so that nothing reaches the network.
class DesktopWindow {
public:
    explicit DesktopWindow(const QString& home) {
        DesktopSetup setup = DesktopSetup::forHome(home);
        setup.environment.lan = LanEndpoints::loopbackOnly();
        app = std::make_unique<AppModel>(
            std::move(setup.environment), std::move(setup.secretStore),
            [] { return AppLifecycleState::paused; }, DesktopServices{});
        window = loadMainWindow(engine, app.get());
        window->resize(1280, 720);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        runTask(app->start());
    }

    ~DesktopWindow() {
        if (app->runtime())
            runTask(app->runtime()->dispose());
    }

    QQuickItem* visibleItem(const QString& name) const { return findVisibleItem(*window, name); }

    // Scrolls the item into view first, as a user would, when a page's scroller hides it.
    bool click(const QString& name) {
        settleWindow(*window);
        if (QQuickItem* item = visibleItem(name))
            scrollIntoView(*item);
        return clickItem(*window, name);
    }

    // Focuses the visible field `name` and types `text` key by key, a line feed as Return.
    bool type(const QString& name, const QString& text) {
        QQuickItem* item = visibleItem(name);
        if (!item)
            return false;
        item->forceActiveFocus();
        for (const QChar c : text) {
            if (c == u'\n')
                QTest::keyClick(window, Qt::Key_Return);
            else
                QTest::keyClick(window, c.toLatin1());
        }
        return true;
    }

    // The text the visible item `name` shows.
    QString text(const QString& name) const {
        QQuickItem* item = visibleItem(name);
        return item ? item->property("text").toString() : QStringLiteral("<hidden>");
    }

    // The view-model `T` of the visible page `page`.
    template <typename T> T* model(const QString& page) const {
        QQuickItem* item = visibleItem(page);
        return item ? item->findChild<T*>() : nullptr;
    }

    std::unique_ptr<AppModel> app;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

// The attachment tiles the card page shows for the revision on display.
int attachmentTileCount(const DesktopWindow& desktop) {
    QQuickItem* tiles = desktop.visibleItem(QStringLiteral("cardContentAttachmentTiles"));
    if (!tiles)
        return -1;
    const QList<QQuickItem*> children = tiles->childItems();
    return int(std::count_if(children.begin(), children.end(), [](const QQuickItem* child) {
        return child->objectName() == QLatin1String("attachmentTile") && child->isVisible();
    }));
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Welcome, the recovery phrase and the safety questions, up to the empty vault list.
void createIdentity(DesktopWindow& desktop) {
    QTRY_VERIFY(desktop.visibleItem("welcomePage"));
    QVERIFY(desktop.click("getStartedButton"));
    // Each control is awaited, then clicked once (QTRY_* evaluates its expression again).
    for (const char* control : {"generateButton", "writtenDownButton", "safetyNextButton",
                                "safetyNextButton", "safetyNextButton"}) {
        QTRY_VERIFY(desktop.visibleItem(control));
        QVERIFY(desktop.click(control));
    }
    QTRY_VERIFY_WITH_TIMEOUT(desktop.visibleItem("vaultsWork"), 20000);
}

void addVault(DesktopWindow& desktop, const QString& name) {
    QVERIFY(desktop.click("addVaultCard"));
    QTRY_VERIFY(desktop.visibleItem("vaultNameField"));
    desktop.visibleItem("vaultNameField")->setProperty("text", name);
    QVERIFY(desktop.click("addVaultSaveButton"));
    QTRY_VERIFY(desktop.visibleItem("vaultCard_0"));
    // The dialog's closing catches clicks until it ends.
    QTRY_VERIFY(!desktop.visibleItem("vaultNameField"));
}

} // namespace

class TestDesktopHome : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareQuickUi(); }

    // A newcomer creates an identity through the safety questions and adds a vault; the next
    // start opens the workspace at once, and the command-line tool sees the same data.
    void newcomerCreatesAnIdentityAndAVault() {
        QTemporaryDir home;
        {
            DesktopWindow desktop(home.path());
            createIdentity(desktop);
            if (QTest::currentTestFailed())
                return;
            addVault(desktop, "Garden");
            if (QTest::currentTestFailed())
                return;
        }

        DesktopWindow again(home.path());
        QTRY_VERIFY(again.visibleItem("vaultCard_0"));
        QVERIFY(!again.visibleItem("welcomePage"));

        const CliRun list = runCli(home.path(), {"vault", "list"});
        QCOMPARE(list.exitCode, 0);
        QVERIFY2(list.out.endsWith("\tGarden\n"), qPrintable(list.out));
    }

    // A newcomer adds a card with two attachments, sees its tile, opens it, edits it into
    // revision 2, browses back to revision 1, and saves an attachment to a file that equals the
    // original; the command-line tool sees the card and both revisions.
    void newcomerKeepsACardThroughTwoRevisions() {
        QTemporaryDir home;
        QTemporaryDir files;
        const QString picturePath = files.filePath("sketch.png");
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QVERIFY(picture.save(picturePath));
        const QString notePath = files.filePath("seeds.txt");
        {
            QFile note(notePath);
            QVERIFY(note.open(QIODevice::WriteOnly));
            note.write("Tomatoes, beans, basil.\n");
        }
        const QString firstText = QStringLiteral("Garden plan\nTomatoes by the fence");
        const QString secondText = QStringLiteral("Garden plan v2\nTomatoes and beans");

        {
            DesktopWindow desktop(home.path());
            createIdentity(desktop);
            if (QTest::currentTestFailed())
                return;
            addVault(desktop, "Garden");
            if (QTest::currentTestFailed())
                return;

            // The new vault has no cards: its first one, with the text and both files.
            QVERIFY(desktop.click("vaultCard_0"));
            QTRY_VERIFY(desktop.visibleItem("cardListEmptyAddButton"));
            QVERIFY(desktop.click("cardListEmptyAddButton"));
            QTRY_VERIFY(desktop.visibleItem("addCardContentField"));
            QVERIFY(desktop.type("addCardContentField", firstText));
            // What the file dialog hands over once the user picked the two files.
            auto* addCard = desktop.model<AddCardPageModel>("addCardPage");
            QVERIFY(addCard);
            addCard->addFiles({QUrl::fromLocalFile(picturePath), QUrl::fromLocalFile(notePath)});
            QTRY_VERIFY(desktop.visibleItem("addCardAttachment_1"));
            QVERIFY(desktop.click("addCardSaveButton"));

            // Its tile in the vault.
            QTRY_VERIFY_WITH_TIMEOUT(!desktop.visibleItem("addCardPage"), 10000);
            QTRY_VERIFY(desktop.visibleItem("cardTile_0"));
            QCOMPARE(desktop.text("cardTileTitle"), "Garden plan");
            QCOMPARE(desktop.text("cardTilePreview"), firstText);
            QCOMPARE(desktop.text("cardTileAttachmentCount"), "2");

            // Opened: revision 1 in full.
            QVERIFY(desktop.click("cardTile_0"));
            QTRY_VERIFY(desktop.visibleItem("revisionTile0"));
            QCOMPARE(desktop.text("revisionHeaderNumber"), "Revision 1");
            QCOMPARE(desktop.text("cardContentTitle"), "Garden plan");
            QCOMPARE(desktop.text("cardContentBody"), "Tomatoes by the fence");
            QTRY_COMPARE(attachmentTileCount(desktop), 2);
            QVERIFY(!desktop.visibleItem("revisionTile1"));

            // Edited into revision 2, which keeps both attachments.
            QVERIFY(desktop.click("cardEditButton"));
            QTRY_VERIFY(desktop.visibleItem("cardEditorField"));
            QCOMPARE(desktop.text("cardEditorField"), firstText);
            QTest::keyClick(desktop.window, Qt::Key_A, Qt::ControlModifier);
            QVERIFY(desktop.type("cardEditorField", secondText));
            QCOMPARE(desktop.text("cardEditorField"), secondText);
            QVERIFY(desktop.click("cardSaveButton"));
            QTRY_VERIFY_WITH_TIMEOUT(desktop.visibleItem("cardEditButton"), 10000);
            QTRY_COMPARE(desktop.text("revisionHeaderNumber"), "Revision 2");
            QTRY_VERIFY(desktop.visibleItem("revisionTile1"));
            QVERIFY(!desktop.visibleItem("revisionTile2"));
            QCOMPARE(desktop.visibleItem("revisionTile0")->property("revisionNumber").toInt(), 2);
            QCOMPARE(desktop.visibleItem("revisionTile1")->property("revisionNumber").toInt(), 1);
            QCOMPARE(desktop.text("cardContentTitle"), "Garden plan v2");
            QCOMPARE(desktop.text("cardContentBody"), "Tomatoes and beans");
            QTRY_COMPARE(attachmentTileCount(desktop), 2);

            // Back to revision 1.
            QVERIFY(desktop.click("revisionTile1"));
            QTRY_COMPARE(desktop.text("revisionHeaderNumber"), "Revision 1");
            QCOMPARE(desktop.text("cardContentTitle"), "Garden plan");
            QCOMPARE(desktop.text("cardContentBody"), "Tomatoes by the fence");
            QVERIFY(desktop.visibleItem("revisionTile1")->property("selected").toBool());

            // Its picture in the viewer, saved to a file as the save dialog would name it.
            QTRY_VERIFY_WITH_TIMEOUT(desktop.visibleItem("attachmentThumbnail"), 10000);
            QTRY_COMPARE(attachmentTileCount(desktop), 2);
            QVERIFY(desktop.visibleItem("attachmentFile"));
            QVERIFY(desktop.click("attachmentThumbnail"));
            QTRY_VERIFY(desktop.visibleItem("attachmentViewerPage"));
            QCOMPARE(desktop.text("viewerTitle"), "sketch.png");
            auto* viewer = desktop.model<AttachmentViewerModel>("attachmentViewerPage");
            QVERIFY(viewer);
            QCOMPARE(viewer->proposedFile().fileName(), "sketch.png");
            const QString savedPath = files.filePath("saved sketch.png");
            QVERIFY(viewer->beginSave());
            viewer->save(QUrl::fromLocalFile(savedPath));
            QTRY_COMPARE(desktop.text("snackbarText"), "Attachment saved.");
            QTRY_VERIFY(!viewer->busy());
            QCOMPARE(fileBytes(savedPath), fileBytes(picturePath));
        }

        // The command-line tool on the same folder: the card at revision 2, and its history.
        const CliRun vaults = runCli(home.path(), {"vault", "list"});
        QCOMPARE(vaults.exitCode, 0);
        const QString vaultId = vaults.out.section(u'\t', 0, 0);
        const CliRun cards = runCli(home.path(), {"card", "list", vaultId});
        QCOMPARE(cards.exitCode, 0);
        const QStringList card = cards.out.trimmed().split(u'\t');
        QCOMPARE(card.size(), 3);
        QCOMPARE(card.mid(1), (QStringList{"2", "Garden plan v2"}));
        const CliRun history = runCli(home.path(), {"card", "history", vaultId, card[0]});
        QCOMPARE(history.exitCode, 0);
        QStringList revisions;
        for (const QString& line : history.out.split(u'\n', Qt::SkipEmptyParts))
            revisions << line.section(u'\t', 0, 0) + ' ' + line.section(u'\t', 3);
        QCOMPARE(revisions, (QStringList{"2 Garden plan v2", "1 Garden plan"}));
        const CliRun first =
            runCli(home.path(), {"card", "show", vaultId, card[0], "--revision", "1"});
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.out, firstText + '\n');
    }
};

QTEST_MAIN(TestDesktopHome)
#include "test_desktop_home.moc"
