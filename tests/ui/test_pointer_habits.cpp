/*
 * Checks mouse, keyboard and clipboard behaviour on card pages in a desktop-sized window, plus the
 * look of a disabled icon button. Before every test or data row, init builds a new harness and a
 * card fixture on its runtime and clears the clipboard; cleanup requires that no warnings were
 * logged. Tests save a card through the fixture, then open it with openDetail or reach it through
 * the vault list. Menu tests go through rightClick and then choose, which waits for the menu to
 * open.
 */
#include "tests/ui/card_fixture.h"
#include "tests/ui/ui_harness.h"

#include <QClipboard>
#include <QQmlComponent>

using namespace corvane;
using namespace corvane::test;

namespace {

const QUrl detailPageUrl(QStringLiteral("qrc:/Corvane/Ui/pages/CardDetailPage.qml"));

// Scene coordinates serve as window coordinates for the mouse events, rounded to whole pixels.
QPoint centreOf(const QQuickItem& item) {
    return item.mapToScene(QPointF(item.width() / 2, item.height() / 2)).toPoint();
}

// Lets the window settle before taking the position, because an item still moving would be missed
// by the click. Returns false when nothing visible has that name.
bool rightClick(UiHarness& ui, const QString& name) {
    settleWindow(*ui.window);
    QQuickItem* item = ui.visibleItem(name);
    if (!item)
        return false;
    QTest::mouseClick(ui.window, Qt::RightButton, Qt::NoModifier, centreOf(*item));
    return true;
}

// Clicks the menu entry once its menu has opened.
bool choose(UiHarness& ui, const QString& entry) {
    // A timeout gives false and skips the click, so the caller's QVERIFY fails at the menu step.
    return QTest::qWaitFor([&] { return ui.visibleItem(entry) != nullptr; }) && ui.click(entry);
}

QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

} // namespace

// Desktop pointer habits: selectable card text, the context menus, the icon button's looks.
class TestPointerHabits : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareQuickUi(); }
    void init() {
        ui = std::make_unique<UiHarness>(true, QSize(1280, 900));
        ui->start();
        // The fixture takes a reference to the runtime, so the harness has to be started first.
        f = std::make_unique<CardFixture>(*ui->app->runtime());
        // The clipboard is shared by the whole process. Without clearing it, text copied in an
        // earlier row could satisfy the next one.
        QGuiApplication::clipboard()->clear();
    }
    void cleanup() {
        QVERIFY2(ui->warnings.isEmpty(), qPrintable(ui->warnings.join(u'\n')));
        // Released in the opposite order to init, so the fixture is gone before the runtime it was
        // built on.
        f.reset();
        ui.reset();
    }

    void cardTextIsCopiedAndStaysReadOnly_data() {
        QTest::addColumn<QString>("way");
        // The strings pick the branch in the test, where anything other than \"drag\" or \"keys\"
        // falls through to the menu.
        QTest::newRow("drag, then Ctrl+C") << "drag";
        QTest::newRow("Ctrl+A, Ctrl+C") << "keys";
        QTest::newRow("Select all, Copy in the menu") << "menu";
    }
    void cardTextIsCopiedAndStaysReadOnly() {
        QFETCH(QString, way);
        const CorvaneCard card = f->save(QStringLiteral("Trip\nBooking 58213\nSeat 14A"));
        openDetail(card);
        QQuickItem* body = ui->visibleItem(QStringLiteral("cardContentBody"));
        QVERIFY(body);
        // The first line, \"Trip\", is the card's title and is not part of the body.
        const QString shown = QStringLiteral("Booking 58213\nSeat 14A");
        QCOMPARE(body->property("text").toString(), shown);

        if (way == QLatin1String("drag")) {
            // Within the scrolling page: the drag selects instead of moving the page.
            const QPoint start = body->mapToScene(QPointF(1, 4)).toPoint();
            // From just inside the top left corner to just inside the bottom right one, so the
            // selection spans all the characters of both lines.
            const QPoint end =
                body->mapToScene(QPointF(body->width() - 1, body->height() - 4)).toPoint();
            QTest::mousePress(ui->window, Qt::LeftButton, Qt::NoModifier, start);
            // Moves in tenths so that the drag arrives as a series of events, as from a hand. Step
            // 10 lands exactly on end.
            for (int step = 1; step <= 10; ++step)
                QTest::mouseMove(ui->window, start + (end - start) * step / 10);
            QTest::mouseRelease(ui->window, Qt::LeftButton, Qt::NoModifier, end);
            QTRY_COMPARE(body->property("selectedText").toString(), shown);
            QTest::keySequence(ui->window, QKeySequence::Copy);
        } else if (way == QLatin1String("keys")) {
            // The click gives the body the focus, without which the key sequences would not reach
            // it.
            QVERIFY(ui->click(QStringLiteral("cardContentBody")));
            QTRY_VERIFY(body->hasActiveFocus());
            QTest::keySequence(ui->window, QKeySequence::SelectAll);
            QTest::keySequence(ui->window, QKeySequence::Copy);
        } else {
            QVERIFY(rightClick(*ui, QStringLiteral("cardContentBody")));
            QVERIFY(choose(*ui, QStringLiteral("textMenuSelectAll")));
            // Opening the menu a second time must keep the selection made by the first, or Copy
            // would not yield the whole text.
            QVERIFY(rightClick(*ui, QStringLiteral("cardContentBody")));
            QVERIFY(choose(*ui, QStringLiteral("textMenuCopy")));
        }
        QTRY_COMPARE(clipboardText(), shown);

        // Typing and pasting change nothing.
        body->forceActiveFocus();
        // Differs from the card's text, so a paste that got through would be seen in the
        // comparison.
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        QTest::keyClick(ui->window, Qt::Key_Backspace);
        QTest::keyClick(ui->window, Qt::Key_X);
        QTest::keySequence(ui->window, QKeySequence::Paste);
        QCOMPARE(body->property("text").toString(), shown);
        QVERIFY(body->property("readOnly").toBool());
    }

    // The selectable body keeps the line height of the text it replaced.
    void cardTextKeepsItsLineHeight() {
        const CorvaneCard card = f->save(QStringLiteral("Notes\nfirst\nsecond\nthird\nfourth"));
        openDetail(card);
        QQuickItem* body = ui->visibleItem(QStringLiteral("cardContentBody"));
        QVERIFY(body);
        QQmlComponent component(&ui->engine);
        // The reference is a plain Text with the same four lines the card has after its title, at
        // 16 pixels and 1.5 line height. If the page's type size changes, this has to change with
        // it.
        component.setData("import QtQuick\nText { font.pixelSize: 16; lineHeight: 1.5; "
                          "text: \"first\\nsecond\\nthird\\nfourth\" }",
                          QUrl(QStringLiteral("qrc:/test/LineHeight.qml")));
        std::unique_ptr<QObject> text(component.create());
        QVERIFY2(text, qPrintable(component.errorString()));
        const qreal expected = text->property("implicitHeight").toReal();
        // One pixel of difference is allowed, as the two heights may be rounded differently.
        QVERIFY2(qAbs(body->height() - expected) <= 1,
                 qPrintable(QStringLiteral("%1 against %2").arg(body->height()).arg(expected)));
    }

    void cardTileMenu_data() {
        QTest::addColumn<QString>("entry");
        QTest::newRow("Copy text") << "cardTileMenuCopy";
        QTest::newRow("Open") << "cardTileMenuOpen";
    }
    void cardTileMenu() {
        QFETCH(QString, entry);
        // Has a title, a blank line and several lines of body, so a copy that drops or joins any
        // of them is noticed.
        const QString text = QStringLiteral("Wi-Fi at the cabin\nNetwork: Pinewood\n\n"
                                            "The password is on the router's back.");
        f->save(text);
        QTRY_VERIFY(ui->visibleItem(QStringLiteral("vaultCard_0")));
        QVERIFY(ui->click(QStringLiteral("vaultCard_0")));
        QTRY_VERIFY(ui->visibleItem(QStringLiteral("cardTile_0")));

        QVERIFY(rightClick(*ui, QStringLiteral("cardTile_0")));
        QVERIFY(choose(*ui, entry));
        if (entry == QLatin1String("cardTileMenuCopy")) {
            // The whole text, title line included, not the tile's preview.
            QCOMPARE(clipboardText(), text);
            QVERIFY(ui->visibleItem(QStringLiteral("cardListPage")));
        } else {
            QTRY_VERIFY(ui->visibleItem(QStringLiteral("cardContentTitle")));
            // Only the first line becomes the title on the opened page.
            QCOMPARE(ui->visibleItem(QStringLiteral("cardContentTitle"))->property("text"),
                     QStringLiteral("Wi-Fi at the cabin"));
            // init left the clipboard empty, so this shows that Open does not copy as well.
            QVERIFY(clipboardText().isEmpty());
        }
        // Whichever entry was chosen, the menu must close. One of its entries stands for the whole
        // menu here.
        QTRY_VERIFY(!ui->visibleItem(QStringLiteral("cardTileMenuOpen")));
    }

    // A disabled icon button dims its glyph, whatever colour the bar gives it.
    void iconButtonDimsWhenDisabled() {
        QQmlComponent component(&ui->engine);
        component.setData("import QtQuick\nimport Corvane.Ui\n"
                          "IconButton { glyph: \"x\"; label: \"Zoom out\"; iconColor: \"white\" }",
                          QUrl(QStringLiteral("qrc:/test/DisabledIconButton.qml")));
        std::unique_ptr<QObject> button(component.create());
        QVERIFY2(button, qPrintable(component.errorString()));
        auto* glyph = button->findChild<QQuickItem*>(QStringLiteral("iconButtonGlyph"));
        QVERIFY(glyph);
        QCOMPARE(glyph->opacity(), 1.0);
        // The opacity is compared straight after this, so the dimming must take effect at once and
        // not through an animation.
        button->setProperty("enabled", false);
        QCOMPARE(glyph->opacity(), 0.38);
        // Dimming works through opacity alone, so the colour given by the caller stays as it was.
        QCOMPARE(glyph->property("color").value<QColor>(), QColor(Qt::white));
    }

private:
    // Pushes the page directly instead of clicking through the vault and its list. A failed wait
    // in here returns only from this helper, so callers check the body item themselves.
    void openDetail(const CorvaneCard& card) {
        const QVariantMap properties{
            {QStringLiteral("app"), QVariant::fromValue(ui->app.get())},
            {QStringLiteral("vault"), f->vaultValue()},
            {QStringLiteral("vaultName"), f->info.name},
            {QStringLiteral("card"), QVariant::fromValue(card)},
        };
        QVariant page;
        // Functions written in QML take and return QVariant when called by name, so the URL and
        // the property map are both wrapped.
        QMetaObject::invokeMethod(ui->window, "pushPage", Q_RETURN_ARG(QVariant, page),
                                  Q_ARG(QVariant, QVariant(detailPageUrl)),
                                  Q_ARG(QVariant, properties));
        QTRY_VERIFY(ui->visibleItem(QStringLiteral("cardContentBody")));
        settleWindow(*ui->window);
    }

    // Declared before the fixture because members are destroyed in reverse order, which lets the
    // fixture go first here too.
    std::unique_ptr<UiHarness> ui;
    std::unique_ptr<CardFixture> f;
};

QTEST_MAIN(TestPointerHabits)
#include "test_pointer_habits.moc"
