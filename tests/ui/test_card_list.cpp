/*
 * Tests the card list from its plain rules up to the running page. The rule tests call the
 * preview, matching and list model code directly, while the page tests build a Screen, save cards
 * through its fixture, open the list and look up QML items by name. Cards and layout reach the
 * page asynchronously, so a test waits for one visible sign of a change before it reads the rest
 * at once. Each page test makes its own Screen, so no cards or search text carry over between
 * tests.
 */
#include "features/cards/card_list_work.h"
#include "features/cards/card_tile_list_model.h"
#include "tests/ui/card_fixture.h"
#include "tests/ui/ui_harness.h"

#include <QAbstractItemModelTester>

using namespace corvane;
using namespace corvane::test;

namespace {

const QString pageUrl = QStringLiteral("qrc:/Corvane/Ui/pages/CardListWork.qml");

// The workspace of a started runtime with one vault, and the card list opened the way a user
// does or pushed directly.
struct Screen {
    // The default width lies above the 1200 breakpoint, so tests that give no width get the
    // four-column grid.
    explicit Screen(int width = 1280)
        : cards(startedRuntime(ui, width)) {}

    // Static because it runs while the Screen is still being built, to supply the runtime that the
    // fixture needs. The width is set before the start so the first layout already uses it. A
    // workspace that never shows gives only a warning here, and the test then fails at its own
    // first check.
    static CorvaneRuntime& startedRuntime(UiHarness& ui, int width) {
        ui.resize(width);
        ui.start();
        if (!QTest::qWaitFor([&] { return ui.visibleItem(QStringLiteral("addVaultCard")); }))
            qWarning("the workspace did not show");
        return *ui.app->runtime();
    }

    // Clicks the vault's tile in the workspace.
    bool openFromWorkspace() {
        // The vault's tile may appear some time after the workspace, so wait for it before
        // clicking. Failure is returned, not asserted, so that the calling test stops at its own
        // QVERIFY.
        if (!QTest::qWaitFor([&] { return ui.visibleItem(QStringLiteral("vaultCard_0")); }) ||
            !ui.click(QStringLiteral("vaultCard_0")))
            return false;
        return settled();
    }

    // Skips the workspace, so it can also open the page for an id that has no tile to click. The
    // name is passed apart from the id, which lets the page show a title even when the vault does
    // not open.
    void push(const QString& vaultId) {
        const QVariantMap properties{
            {QStringLiteral("app"), QVariant::fromValue<QObject*>(ui.app.get())},
            {QStringLiteral("vaultId"), vaultId},
            {QStringLiteral("vaultName"), QStringLiteral("Personal")}};
        QVariant pushed;
        // The function is found by name at run time, and functions written in QML take and return
        // QVariant, so the URL and the property map are both wrapped in one. A wrong name or
        // argument type would show up only when this runs, not when it is compiled.
        QMetaObject::invokeMethod(ui.window, "pushPage", Q_RETURN_ARG(QVariant, pushed),
                                  Q_ARG(QVariant, QUrl(pageUrl)), Q_ARG(QVariant, properties));
        settleWindow(*ui.window);
    }

    bool settled() {
        const bool shown =
            QTest::qWaitFor([&] { return ui.visibleItem(QStringLiteral("cardListPage")); });
        settleWindow(*ui.window);
        return shown;
    }

    // Looked up afresh on each call, because the model belongs to the page and is not there until
    // the page has been opened.
    CardListWorkModel* model() const {
        return ui.find<CardListWorkModel>(QStringLiteral("cardListModel"));
    }
    // A missing model gives -1 so that it cannot be mistaken for an empty list, which gives 0.
    int shownTiles() const { return model() ? model()->tiles()->count() : -1; }

    // The visible tile of that title; none when there is none.
    QQuickItem* tile(const QString& title) const {
        // Rows without a visible item are passed over. When two tiles share a title the first row
        // wins, so tests with equal titles have to go through the rows themselves.
        for (int row = 0; row < shownTiles(); ++row) {
            QQuickItem* item = ui.visibleItem(QStringLiteral("cardTile_%1").arg(row));
            if (item && item->property("title").toString() == title)
                return item;
        }
        return nullptr;
    }

    void typeSearch(const QString& text) {
        // A failed QVERIFY marks the test as failed but returns only from this helper; the calling
        // test carries on.
        QVERIFY(ui.type(QStringLiteral("cardSearchField"), text));
    }
    QString searchText() const {
        return ui.find(QStringLiteral("cardSearchField"))->property("text").toString();
    }

    // Must stay declared before cards: members are built in declaration order, and the initialiser
    // of cards passes ui to startedRuntime. They are destroyed in reverse, so the fixture goes
    // before the application it uses.
    UiHarness ui{true};
    CardFixture cards;
};

QQuickItem* part(QQuickItem* tile, const char* name) {
    // Searches all levels below the tile by object name. A null tile gives null, as does a name
    // that is not found.
    return tile ? tile->findChild<QQuickItem*>(QLatin1String(name)) : nullptr;
}

// Cards written "id@minute" (ids are single characters), saved at that minute of one day.
QList<CorvaneCard> cardsAt(const QString& list) {
    // Minutes count from 09:00 UTC, so "a@1 b@3" gives card a the time 09:01 and card b 09:03.
    const QDateTime start(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    QList<CorvaneCard> cards;
    for (const QString& entry : list.split(u' ')) {
        // Each entry needs its "@", since both parts are read without a check; entries are parted
        // by exactly one space.
        const QStringList parts = entry.split(u'@');
        CorvaneCard card;
        card.cardId = parts.at(0);
        // The revision stays 1 whatever the minute, so tests that deliver a card again with a
        // later minute see the effect of time alone.
        card.revision = 1;
        card.title = QStringLiteral("Card ") + parts.at(0);
        // The text repeats the title, so a search for "card" matches every card made here.
        card.text = card.title;
        card.createdAt = start.addSecs(60 * parts.at(1).toInt());
        cards.append(card);
    }
    return cards;
}

QString shownIds(const CardTileListModel& model) {
    // Walks the rows the model currently shows, so a filter that is set counts as well as the
    // order.
    QStringList ids;
    for (int row = 0; row < model.count(); ++row)
        ids << model.tileAt(row)->card.cardId;
    return ids.join(u' ');
}

void verifyNoWarnings(const UiHarness& ui) {
    // The collected warnings become the failure message, one per line. Tests call this last so
    // that warnings raised at any step before it are included.
    QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
}

} // namespace

class TestCardList : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test slot, so the preparation is done before any
    // Screen is built.
    void initTestCase() { prepareQuickUi(); }

    void previewRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("preview");
        // Only the outer white space goes; the line break between the two words stays. The title
        // line is part of the preview.
        QTest::newRow("trimmed") << "  \n Milk\nEggs \n\t"
                                 << "Milk\nEggs";
        QTest::newRow("blank") << " \n\t "
                               << "No content";
        QTest::newRow("empty") << ""
                               << "No content";
        QTest::newRow("three lines kept") << "a\nb\nc\nd\ne"
                                          << "a\nb\nc";
        // A single line is cut too: 5000 characters become the first 300, with no mark added for
        // the cut.
        QTest::newRow("long line cut") << QString(5000, u'x') << QString(300, u'x');
    }

    void previewRule() {
        QFETCH(QString, text);
        QFETCH(QString, preview);
        QCOMPARE(cardTilePreview(text), preview);
    }

    void searchRule_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("matches");
        QTest::newRow("title, other case") << "Bank"
                                           << "x"
                                           << "bANK" << true;
        QTest::newRow("text, other case") << "Bank"
                                          << "the IBAN is"
                                          << "iban" << true;
        QTest::newRow("accents") << "Été à Paris"
                                 << ""
                                 << "ÉTÉ À" << true;
        // Both sides carry the accent on the iota, so this row asks for case folding beyond
        // Latin-1, not for accents to be ignored.
        QTest::newRow("beyond Latin-1") << "Σοφία"
                                        << ""
                                        << "ΣΟΦΊΑ" << true;
        // The search fits in Latin-1 while the text also holds Cyrillic letters, and É must still
        // match é.
        QTest::newRow("Latin-1 search, wider text") << "Kyiv"
                                                    << "Київ café"
                                                    << "CAFÉ" << true;
        QTest::newRow("wider search, Latin-1 text") << "Notes"
                                                    << "plain"
                                                    << "ΣΟΦΙΑ" << false;
        // Title and text joined would read "banknote", so each has to be searched on its own.
        QTest::newRow("not across title and text") << "Bank"
                                                   << "note"
                                                   << "banknote" << false;
        QTest::newRow("absent") << "Bank"
                                << "the IBAN is"
                                << "passport" << false;
    }

    void searchRule() {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, search);
        QFETCH(bool, matches);
        CorvaneCard card;
        card.cardId = QStringLiteral("card");
        card.title = title;
        card.text = text;
        const QList<CardTilePtr> tiles = makeCardTiles({card});
        QCOMPARE(cardTileMatches(*tiles.first(), search), matches);
        // The list model filters by the same rule.
        CardTileListModel model;
        // Here the filter is set on tiles already present; newRevisionMovesToTheTop also delivers
        // tiles under a filter already set, so both orders are covered.
        model.setTiles(tiles);
        model.setFilter(search);
        QCOMPARE(model.count(), matches ? 1 : 0);
    }

    // A vault without cards invites the first one; that button, "Add card" and Ctrl+N open the
    // same add card page for this vault.
    // Newest first: the newest revision's time, then the card id. Cards are written "id@minute".
    void newestFirst_data() {
        QTest::addColumn<QString>("delivered");
        QTest::addColumn<QString>("shown");
        QTest::newRow("by time") << "a@1 b@3 c@2"
                                 << "b c a";
        // Cards a and b share minute 5, so the smaller id comes first; c is older and goes last,
        // although it was delivered before a.
        QTest::newRow("same time by id") << "b@5 c@1 a@5"
                                         << "a b c";
        QTest::newRow("one card") << "a@0"
                                  << "a";
        // The expected order, 9 f 0, is neither rising nor falling by id, so sorting by id in
        // either direction would fail.
        QTest::newRow("ids do not decide") << "0@1 f@2 9@3"
                                           << "9 f 0";
    }
    void newestFirst() {
        QFETCH(QString, delivered);
        QFETCH(QString, shown);
        CardTileListModel model;
        model.setTiles(makeCardTiles(cardsAt(delivered)));
        QCOMPARE(shownIds(model), shown);
    }

    // A new revision moves its card to the top while the other rows stay (no reset), as does a
    // search that leaves it shown.
    void newRevisionMovesToTheTop() {
        CardTileListModel model;
        // Listens to the model's signals from here on and fails the test when they do not agree
        // with its rows, so it is attached before the first tiles arrive.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setTiles(makeCardTiles(cardsAt(QStringLiteral("a@1 b@2 c@3 d@4"))));
        // The spies start after the first fill, so only the changes made by the next delivery are
        // counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // Card b goes from minute 2 to minute 9, which turns the shown order d c b a into b d c a.
        model.setTiles(makeCardTiles(cardsAt(QStringLiteral("a@1 b@9 c@3 d@4"))));
        QCOMPARE(shownIds(model), QStringLiteral("b d c a"));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserted.size(), 1);
        // The signal's arguments are parent, first row and last row, so index 1 is the first
        // inserted row: the top.
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        model.setFilter(QStringLiteral("card"));
        // With the filter still set, a moves to minute 10 and passes b at 9, while d and c keep
        // their order.
        model.setTiles(makeCardTiles(cardsAt(QStringLiteral("a@10 b@9 c@3 d@4"))));
        QCOMPARE(shownIds(model), QStringLiteral("a b d c"));
    }

    void emptyVaultOpensTheAddPage_data() {
        QTest::addColumn<QString>("control"); // a button, or empty for Ctrl+N
        QTest::newRow("empty view") << "cardListEmptyAddButton";
        QTest::newRow("top bar") << "cardListAddButton";
        QTest::newRow("Ctrl+N") << "";
    }

    void emptyVaultOpensTheAddPage() {
        QFETCH(QString, control);
        Screen s;
        QVERIFY(s.openFromWorkspace());
        // Wait for the empty view first: the check on the grid below does not wait, and would also
        // pass before the page had loaded.
        QTRY_VERIFY(s.ui.visibleItem(QStringLiteral("cardListEmpty")));
        QVERIFY(!s.ui.visibleItem(QStringLiteral("cardGrid")));
        if (control.isEmpty())
            QTest::keyClick(s.ui.window, Qt::Key_N, Qt::ControlModifier);
        else
            QVERIFY(s.ui.click(control));
        QTRY_VERIFY(s.ui.visibleItem(QStringLiteral("addCardPage")));
        QQuickItem* add = s.ui.visibleItem(QStringLiteral("addCardPage"));
        // The add page must receive the name and the vault itself, whichever of the three ways
        // opened it.
        QCOMPARE(add->property("vaultName").toString(), QStringLiteral("Personal"));
        QCOMPARE(vaultFromVariant(add->property("vault"))->vaultId(), s.cards.info.vaultId);
        verifyNoWarnings(s.ui);
    }

    // Title, preview and attachment count as the tile shows them.
    void tilesShowTitlePreviewAndAttachments() {
        Screen s;
        // An empty card and one of white space only must look the same: both fall back to
        // "Untitled" and "No content".
        s.cards.save(QString());
        s.cards.save(QStringLiteral("  \n\t "));
        s.cards.save(QStringLiteral("Groceries\nMilk and eggs\nBread"));
        const QList<CorvaneAttachmentInput> files{
            {QStringLiteral("a.txt"), QStringLiteral("text/plain"), "a"},
            {QStringLiteral("b.txt"), QStringLiteral("text/plain"), "b"},
            {QStringLiteral("c.txt"), QStringLiteral("text/plain"), "c"}};
        s.cards.save(QStringLiteral("Passport\nScans"), files);
        QVERIFY(s.openFromWorkspace());
        QTRY_COMPARE(s.shownTiles(), 4);

        // Both cards without a title share one label, and the tile lookup returns only the first
        // match, so the rows are searched by hand. This also keeps the test free of any order
        // among cards saved moments apart.
        QList<QQuickItem*> untitled;
        for (int row = 0; row < 4; ++row) {
            QQuickItem* item = s.ui.visibleItem(QStringLiteral("cardTile_%1").arg(row));
            QVERIFY(item);
            if (part(item, "cardTileTitle")->property("text") == QStringLiteral("Untitled"))
                untitled << item;
        }
        QCOMPARE(untitled.size(), 2);
        for (QQuickItem* item : untitled)
            QCOMPARE(part(item, "cardTilePreview")->property("text").toString(),
                     QStringLiteral("No content"));

        // Three lines: the title line, then the second; the third is cut off.
        QQuickItem* groceries = s.tile(QStringLiteral("Groceries"));
        QVERIFY(groceries);
        QQuickItem* preview = part(groceries, "cardTilePreview");
        // The preview string runs past the second line break, yet the tile draws two lines and
        // reports the text as truncated. The limit of two is therefore set by the tile, below the
        // three lines the preview rule keeps.
        QVERIFY(preview->property("text").toString().startsWith(
            QStringLiteral("Groceries\nMilk and eggs\n")));
        QCOMPARE(preview->property("lineCount").toInt(), 2);
        QVERIFY(preview->property("truncated").toBool());
        QVERIFY(!part(groceries, "cardTileAttachments")->isVisible());

        QQuickItem* passport = s.tile(QStringLiteral("Passport"));
        QVERIFY(passport);
        QVERIFY(part(passport, "cardTileAttachments")->isVisible());
        QCOMPARE(part(passport, "cardTileAttachmentCount")->property("text").toString(),
                 QStringLiteral("3"));
        verifyNoWarnings(s.ui);
    }

    // The grid at its breakpoints: the columns of a row, the tiles' shape, and the tiles with
    // their gaps filling the width between the side margins, to the pixel.
    void gridFollowsTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("aspect");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("gap");
        // Widths come in pairs on both sides of the breakpoints at 700 and 1200. Margin, gap and
        // tile shape change only at 700; at 1200 just the number of columns grows.
        QTest::newRow("narrow") << 480 << 2 << 0.99 << 16 << 12;
        QTest::newRow("just below wide") << 699 << 2 << 0.99 << 16 << 12;
        QTest::newRow("wide") << 700 << 3 << 1.45 << 36 << 18;
        QTest::newRow("just below widest") << 1199 << 3 << 1.45 << 36 << 18;
        QTest::newRow("widest") << 1200 << 4 << 1.45 << 36 << 18;
    }

    void gridFollowsTheWidth() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(qreal, aspect);
        QFETCH(int, margin);
        QFETCH(int, gap);
        Screen s(width);
        // Five cards are one more than the widest grid has columns, so every row of the table has
        // a tile that wraps onto a second line.
        for (int i = 0; i < 5; ++i)
            s.cards.save(QStringLiteral("Card %1").arg(i));
        s.push(s.cards.info.vaultId);
        QTRY_COMPARE(s.shownTiles(), 5);
        auto tile = [&](int index) {
            return s.ui.visibleItem(QStringLiteral("cardTile_%1").arg(index));
        };
        // The tile with index "columns" is the first of the second line; once it is visible, the
        // first line is complete and can be measured.
        QTRY_VERIFY(tile(columns));
        settleWindow(*s.ui.window);
        // Scene coordinates are relative to the window, so the left edge can be compared with the
        // margin directly.
        const QRectF first = tile(0)->mapRectToScene(tile(0)->boundingRect());
        const QRectF second = tile(1)->mapRectToScene(tile(1)->boundingRect());
        const QRectF last = tile(columns - 1)->mapRectToScene(tile(columns - 1)->boundingRect());
        QCOMPARE(last.y(), first.y());
        QVERIFY(tile(columns)->mapToScene({0, 0}).y() > first.y());
        QCOMPARE(first.x(), qreal(margin));
        QCOMPARE(second.x() - first.right(), qreal(gap));
        // Tiles have whole-pixel widths, so up to columns - 1 pixels may be left at the right. At
        // 700 wide, 700 - 2 * 36 - 2 * 18 leaves 592 for three tiles: 197 each, with 1 pixel over.
        const qreal rest = width - margin - last.right();
        QVERIFY2(rest >= 0 && rest < columns, qPrintable(QString::number(rest)));
        // Aspect is width over height, and the height may be rounded to a whole pixel: at 480 wide
        // a tile is 218 across, 218 / 0.99 is 220.2, and a height of 220 passes.
        QVERIFY(qAbs(first.width() / aspect - first.height()) <= 0.5);
        verifyNoWarnings(s.ui);
    }

    // A card saved while the list shows appears, and a new revision replaces its tile.
    void cardsSavedWhileOpenAppear() {
        Screen s;
        QVERIFY(s.openFromWorkspace());
        QTRY_VERIFY(s.ui.visibleItem(QStringLiteral("cardListEmpty")));
        // The returned card is kept for its id, which the second save needs.
        const CorvaneCard saved = s.cards.save(QStringLiteral("Wifi\nguest network"));
        QTRY_VERIFY(s.tile(QStringLiteral("Wifi")));
        QVERIFY(!s.ui.visibleItem(QStringLiteral("cardListEmpty")));
        // Passing the id of a saved card makes this a new revision of it, not a second card; the
        // count of 1 below depends on that.
        s.cards.save(QStringLiteral("Wifi at home\nnew password"), {}, saved.cardId);
        QTRY_VERIFY(s.tile(QStringLiteral("Wifi at home")));
        QCOMPARE(s.shownTiles(), 1);
        QCOMPARE(part(s.tile(QStringLiteral("Wifi at home")), "cardTilePreview")
                     ->property("text")
                     .toString(),
                 QStringLiteral("Wifi at home\nnew password"));
        verifyNoWarnings(s.ui);
    }

    // A vault that does not open: the error, the title and back, nothing to add or search.
    void failedOpeningShowsTheError() {
        Screen s;
        s.push(QString());
        // The error view is the sign that opening has ended, so the state and the missing controls
        // are read only after it shows.
        QTRY_VERIFY(s.ui.visibleItem(QStringLiteral("cardListError")));
        QCOMPARE(s.model()->state(), CardListWorkModel::OpenFailed);
        QCOMPARE(s.ui.visibleItem(QStringLiteral("cardListTitle"))->property("text").toString(),
                 QStringLiteral("Personal"));
        QVERIFY(!s.ui.visibleItem(QStringLiteral("cardListAddButton")));
        QVERIFY(!s.ui.visibleItem(QStringLiteral("cardSearchField")));
        QVERIFY(!s.ui.visibleItem(QStringLiteral("cardListEmpty")));
        QVERIFY(s.ui.click(QStringLiteral("cardListBackButton")));
        QTRY_VERIFY(!s.ui.visibleItem(QStringLiteral("cardListPage")));
        // The page was pushed on top of the workspace, so going back must uncover the vault's tile
        // again.
        QVERIFY(s.ui.visibleItem(QStringLiteral("vaultCard_0")));
    }

    // Typing narrows the tiles by title and text, ignoring case; later deliveries keep the
    // search; Esc clears it, and a second Esc goes back.
    void searchNarrowsAndClears() {
        Screen s;
        s.cards.save(QStringLiteral("Alpha notes\nfirst"));
        s.cards.save(QStringLiteral("Bank\nthe ALPHA account"));
        s.cards.save(QStringLiteral("Garden\nseeds"));
        QVERIFY(s.openFromWorkspace());
        QTRY_COMPARE(s.shownTiles(), 3);
        // Attached to the page's own model, so the row changes caused by typing, saving and
        // clearing below are all checked for consistent signals.
        QAbstractItemModelTester tester(s.model()->tiles(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);

        QTest::keyClick(s.ui.window, Qt::Key_F, Qt::ControlModifier);
        // The shortcut has to move the focus into the field, and that may take a moment.
        QTRY_VERIFY(s.ui.find(QStringLiteral("cardSearchField"))->hasActiveFocus());
        s.typeSearch(QStringLiteral("aLpHa"));
        // One card matches by its title and the other by its text; "Garden" has neither.
        QTRY_COMPARE(s.shownTiles(), 2);
        QVERIFY(s.tile(QStringLiteral("Alpha notes")));
        QVERIFY(s.tile(QStringLiteral("Bank")));
        s.typeSearch(QStringLiteral(" acc"));
        // Only Bank's text, "the ALPHA account", has a space followed by "acc"; "Alpha notes"
        // drops out.
        QTRY_COMPARE(s.shownTiles(), 1);
        QVERIFY(s.tile(QStringLiteral("Bank")));

        // Deliveries while searching show only what matches.
        s.cards.save(QStringLiteral("Car\nno match here"));
        s.cards.save(QStringLiteral("Shares\nalpha accumulation"));
        QTRY_VERIFY(s.tile(QStringLiteral("Shares")));
        QCOMPARE(s.shownTiles(), 2);

        s.typeSearch(QStringLiteral("zz"));
        QTRY_VERIFY(s.ui.visibleItem(QStringLiteral("cardListNoMatches")));
        QCOMPARE(s.shownTiles(), 0);

        QTest::keyClick(s.ui.window, Qt::Key_Escape);
        // All five cards return, the three from the start and the two saved during the search, so
        // cards hidden by the filter were kept.
        QTRY_COMPARE(s.shownTiles(), 5);
        QCOMPARE(s.searchText(), QString());
        QVERIFY(!s.ui.visibleItem(QStringLiteral("cardListNoMatches")));
        // The first Esc must be used up by the search; if it also reached the page, the list would
        // already have closed.
        QVERIFY(s.ui.visibleItem(QStringLiteral("cardListPage")));
        QTest::keyClick(s.ui.window, Qt::Key_Escape);
        QTRY_VERIFY(!s.ui.visibleItem(QStringLiteral("cardListPage")));
        verifyNoWarnings(s.ui);
    }

    // A tile opens the card's detail page with that card.
    void tileOpensTheCard() {
        Screen s;
        const CorvaneCard saved = s.cards.save(QStringLiteral("Insurance\npolicy 42"));
        QVERIFY(s.openFromWorkspace());
        QTRY_VERIFY(s.tile(QStringLiteral("Insurance")));
        QVERIFY(s.ui.click(QStringLiteral("cardTile_0")));
        QTRY_VERIFY(s.ui.visibleItem(QStringLiteral("cardDetailPage")));
        QQuickItem* detail = s.ui.visibleItem(QStringLiteral("cardDetailPage"));
        // The page holds the card in a variant, so it is unpacked and checked for null before its
        // fields are compared.
        const auto shown = cardFromVariant(detail->property("card"));
        QVERIFY(shown);
        QCOMPARE(shown->cardId, saved.cardId);
        // Comparing id, revision and text shows that the page got this very revision, not merely a
        // card with the same title.
        QCOMPARE(shown->revision, saved.revision);
        QCOMPARE(shown->text, saved.text);
        QCOMPARE(vaultFromVariant(detail->property("vault"))->vaultId(), s.cards.info.vaultId);
        QCOMPARE(detail->property("vaultName").toString(), QStringLiteral("Personal"));
    }
};

// These tests drive a real window, so they need the full application object and not the one
// without a GUI. The generated moc code is included below it because the Q_OBJECT class is defined
// in a source file.
QTEST_MAIN(TestCardList)
#include "test_card_list.moc"
