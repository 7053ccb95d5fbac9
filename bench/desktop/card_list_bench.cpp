// Figures of the card list on a vault of 10,000 cards, measured on the real window with the real
// runtime (run it with QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software, or under Xvfb):
//   - time from pushing the page to the first frame that shows tiles
//   - the longest and the mean frame while the grid scrolls from top to bottom
//   - each search keystroke's filtering in the view-model, and the frame that follows it
//   - preparing one delivery's tiles (off the UI thread in the application)
#include "app/runtime/corvane_runtime.h"
#include "bench/desktop/bench_window.h"
#include "features/app/app_model.h"
#include "features/cards/card_list_work.h"
#include "features/cards/card_tile_list_model.h"
#include "services/card_codec/corvane_card_codec.h"
#include "tests/app/runtime_node.h"
#include "tests/support/run_task.h"
#include "ui/loader/corvane_ui_loader.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numeric>

using namespace corvane;
using namespace corvane::test;

namespace {

// Each card gets one revision, so the store receives exactly this many rows.
constexpr int cardCount = 10'000;

// The list holds 20 words and none contains the letter z. The "zephyr" line added in cardPayload
// is therefore the only place the typed "Z…" searches can find their letters.
const QStringList words = {
    QStringLiteral("account"),  QStringLiteral("passport"), QStringLiteral("insurance"),
    QStringLiteral("garden"),   QStringLiteral("recipe"),   QStringLiteral("meeting"),
    QStringLiteral("password"), QStringLiteral("Invoice"),  QStringLiteral("travel"),
    QStringLiteral("doctor"),   QStringLiteral("Bank"),     QStringLiteral("license"),
    QStringLiteral("school"),   QStringLiteral("car"),      QStringLiteral("warranty"),
    QStringLiteral("tax"),      QStringLiteral("phone"),    QStringLiteral("Wifi"),
    QStringLiteral("birthday"), QStringLiteral("notes")};

// A card of a few lines, 200 to 1,700 characters; one in 200 mentions "ZEPHYR".
CorvaneCardPayload cardPayload(int i) {
    // The word cycles with the card number and the number makes the title unique. Card 41 takes
    // index 41 % 20 = 1 and becomes "passport 41", while "account" titles fall on multiples of 20.
    const QString title = words.at(i % words.size()) + QStringLiteral(" %1").arg(i);
    QString text = title;
    // Gives 3 to 14 lines. Card 41 gets 3 + 41 % 12 = 8.
    const int lines = 3 + i % 12;
    for (int line = 0; line < lines; ++line) {
        text += u'\n';
        for (int word = 0; word < 6 + (i + line) % 18; ++word)
            text += words.at((i * 7 + line * 3 + word) % words.size()) + u' ';
    }
    // Holds for 50 of the 10,000 cards. The text is lower case while the search types capitals, so
    // these cards exercise matching across case.
    if (i % 200 == 0)
        text += QStringLiteral("\nzephyr code");
    return CorvaneCardPayload{title, text, {}};
}

// Builds and encrypts all rows on the calling thread, then writes them to the card store in one
// call, without going through the card service. It returns when the write task has finished, so
// the caller can read the cards straight away.
void seed(CorvaneRuntime& runtime, const CorvaneVault& vault) {
    QList<Card> rows;
    rows.reserve(cardCount);
    // One timestamp serves all rows, so the cards cannot be told apart by date.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < cardCount; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The id and revision given to encrypt are the ones stored in the row; change them
        // together.
        rows.append(Card{id, vault.vaultId(), 1, now, QStringLiteral("bench-device"),
                         QStringLiteral("Bench desktop"),
                         vault.encrypt(id, CorvaneCardCodec::encode(cardPayload(i)), 1)});
    }
    runTask(runtime.cardStore().saveRevisionsIfAbsent(std::move(rows)));
}

// Polls `done` while handling events on this thread, so conditions may look at the window's items.
// A condition that already holds returns before any event is processed. False means the time ran
// out, which can be noticed one pass late.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 30'000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // Without WaitForMoreEvents the call returns at once when nothing is pending, so the loop
        // keeps polling instead of sleeping.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Requests a frame and waits for it; its time in milliseconds from `since`.
double nextFrameMs(QQuickWindow& window, const QElapsedTimer& since) {
    // The spy has to exist before the update is requested, or a frame swapped in between would be
    // missed.
    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    window.update();
    if (!swapped.wait(5000))
        std::printf("no frame within 5 s\n");
    // `since` is started by the caller, so the result also contains whatever the caller did before
    // this call. After a timeout it contains the full 5 s wait.
    return double(since.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    prepareQuickUi();
    QGuiApplication application(argc, argv);
    bench::BenchWindow bench;
    if (!bench.window)
        return 1;
    AppModel& app = bench.app;
    QQuickWindow* const window = bench.window;
    const auto runtime = app.runtime();
    // A null runtime fails at once; otherwise the workspace gets 30 s to show its add-vault card.
    if (!runtime ||
        !waitFor([&] { return findVisibleItem(*window, QStringLiteral("addVaultCard")); })) {
        std::fprintf(stderr, "the workspace did not show\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    // The seeding figure covers creating the vault, encrypting the cards and writing them.
    const CorvaneVaultInfo info = runTask(runtime->createVault(QStringLiteral("Bench")));
    const CorvaneVault vault = runtime->identity().openVault(info.vaultId);
    seed(*runtime, vault);
    std::printf("seeded %d cards in %lld ms\n", cardCount, static_cast<long long>(clock.elapsed()));

    // Preparing one delivery's tiles, as the view-model does off the UI thread.
    clock.restart();
    const QList<CorvaneCard> cards = runTask(runtime->cardService().getNewestCards(vault));
    std::printf("newest cards opened (as the feed does) in %lld ms\n",
                static_cast<long long>(clock.elapsed()));
    clock.restart();
    // These tiles are kept until the end, because the search phase runs its matching-only pass
    // over them.
    const QList<CardTilePtr> tiles = makeCardTiles(cards);
    std::printf("tiles of one delivery (%lld cards) prepared in %lld ms\n",
                static_cast<long long>(tiles.size()), static_cast<long long>(clock.elapsed()));
    // The condition is never true, so the event loop simply runs for 300 ms. Work queued by the
    // seeding can finish before the page is timed.
    waitFor([] { return false; }, 300);

    // First painted grid.
    const QVariantMap properties{{QStringLiteral("app"), QVariant::fromValue<QObject*>(&app)},
                                 {QStringLiteral("vaultId"), info.vaultId},
                                 {QStringLiteral("vaultName"), info.name}};
    bool tilesShown = false;
    double firstGridMs = 0;
    int frames = 0;
    QElapsedTimer pushed;
    // Connected before the push so that the count starts with the first frame after it. With the
    // window as context object the lambda runs on the window's thread, where its items may be
    // searched.
    const auto painted = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        ++frames;
        // The flag keeps the first time found and spares later frames the item search.
        if (!tilesShown && findVisibleItem(*window, QStringLiteral("cardTile_0"))) {
            tilesShown = true;
            firstGridMs = double(pushed.nsecsElapsed()) / 1e6;
        }
    });
    pushed.start();
    QMetaObject::invokeMethod(
        window, "pushPage",
        Q_ARG(QVariant, QUrl(QStringLiteral("qrc:/Corvane/Ui/pages/CardListWork.qml"))),
        Q_ARG(QVariant, properties));
    // A null model leaves readyMs at 0 and ends the run before the scrolling phase, which needs
    // it.
    auto* model = window->findChild<CardListWorkModel*>(QStringLiteral("cardListModel"));
    double readyMs = 0;
    if (model) {
        QObject::connect(model, &CardListWorkModel::stateChanged, window, [&] {
            // A later return to Ready overwrites the time, so the figure is that of the last one
            // before printing.
            if (model->state() == CardListWorkModel::Ready)
                readyMs = double(pushed.nsecsElapsed()) / 1e6;
        });
    }
    if (!waitFor([&] { return tilesShown; })) {
        std::fprintf(stderr, "no tiles within 30 s\n");
        return 1;
    }
    // Stops the frame count before the scrolling phase produces frames of its own.
    QObject::disconnect(painted);
    std::printf("first frame with tiles: %.1f ms after the push (%d frames; tiles ready in the "
                "view-model at %.1f ms)\n",
                firstGridMs, frames, readyMs);
    QQuickItem* stack = findVisibleItem(*window, QStringLiteral("stack"));
    // Waits for the page transition to end, so that its animation is not measured as scrolling.
    waitFor([&] { return !stack->property("busy").toBool(); });

    // Scrolling from top to bottom, about one row of tiles per frame.
    QQuickItem* grid = findVisibleItem(*window, QStringLiteral("cardGrid"));
    if (!model || !grid)
        return 1;
    const qreal step = grid->property("cellHeight").toReal();
    // The furthest scroll offset is the content height less the visible height.
    const qreal end = grid->property("contentHeight").toReal() - grid->height();
    std::vector<double> scrollFrames;
    std::vector<double> scrollCpu;
    // Running one step past `end` and clamping makes the last frame land on the bottom. With a
    // step of 100 and an end of 250, the positions are 0, 100, 200 and 250.
    for (qreal y = 0; y <= end + step; y += step) {
        QElapsedTimer frame;
        frame.start();
        const double cpuBefore = bench::threadCpuMs();
        // The top of the grid lies at -topMargin, so the margin is subtracted from each position.
        grid->setProperty("contentY", std::min(y, end) - grid->property("topMargin").toReal());
        scrollFrames.push_back(nextFrameMs(*window, frame));
        // Counts this thread only, including the events it handled while waiting for the frame.
        scrollCpu.push_back(bench::threadCpuMs() - cpuBefore);
    }
    // Must be found before the sorting below, while the same index in both lists still means the
    // same frame.
    const auto longest = std::max_element(scrollFrames.begin(), scrollFrames.end());
    std::printf("longest scroll frame is frame %lld (%.1f ms of UI thread CPU time)\n",
                static_cast<long long>(longest - scrollFrames.begin()),
                scrollCpu[std::size_t(longest - scrollFrames.begin())]);
    for (std::vector<double>* figures : {&scrollFrames, &scrollCpu}) {
        std::sort(figures->begin(), figures->end());
        // The percentiles are plain indexes into the sorted list. For 300 frames the median is
        // entry 150 and the 99th percentile entry 297.
        std::printf("scrolling %zu frames, %s: longest %.1f ms, median %.1f ms, 99th percentile "
                    "%.1f ms, mean %.1f ms\n",
                    figures->size(), figures == &scrollFrames ? "wall clock" : "UI thread CPU",
                    figures->back(), (*figures)[figures->size() / 2],
                    (*figures)[figures->size() * 99 / 100],
                    std::accumulate(figures->begin(), figures->end(), 0.0) /
                        double(figures->size()));
    }
    // Returns to the top and lets that frame pass, so the jump is not charged to the first
    // keystroke. The measured time is discarded.
    grid->setProperty("contentY", -grid->property("topMargin").toReal());
    nextFrameMs(*window, clock);

    // Search keystrokes: the filter itself, then the frame that shows its result.
    const QStringList typed = {QStringLiteral("a"),
                               QStringLiteral("ac"),
                               QStringLiteral("acc"),
                               QStringLiteral("acco"),
                               QStringLiteral("accou"),
                               QStringLiteral("accoun"),
                               QStringLiteral("account"),
                               QStringLiteral("account 1"),
                               QStringLiteral("account 12"),
                               QString(),
                               QStringLiteral("Z"),
                               QStringLiteral("ZE"),
                               QStringLiteral("ZEP"),
                               QStringLiteral("ZEPX"),
                               QString()};
    double slowestFilter = 0;
    for (const QString& text : typed) {
        QElapsedTimer keystroke;
        keystroke.start();
        const double cpuBefore = bench::threadCpuMs();
        // Only work done before the call returns counts as filtering; the rest shows up in the
        // frame time.
        model->setFilterText(text);
        const double filterMs = double(keystroke.nsecsElapsed()) / 1e6;
        const double filterCpuMs = bench::threadCpuMs() - cpuBefore;
        slowestFilter = std::max(slowestFilter, filterMs);
        // Uses the same clock as the filter, so the frame figure includes the filter time.
        const double frameMs = nextFrameMs(*window, keystroke);
        // The search alone, without the model's and the view's updates.
        QElapsedTimer alone;
        alone.start();
        int matches = 0;
        // Scans all prepared tiles for each text, whatever the previous keystroke left visible. A
        // blank text skips the matching and counts 0, though the model may list tiles for it.
        for (const CardTilePtr& tile : tiles)
            matches += !text.trimmed().isEmpty() && cardTileMatches(*tile, text.trimmed());
        const double aloneMs = double(alone.nsecsElapsed()) / 1e6;
        std::printf("search \"%s\": %d tiles, filter %.2f ms (%.2f ms CPU; matching alone over "
                    "all cards %.2f ms), next frame at %.1f ms\n",
                    qPrintable(text), model->tiles()->count(), filterMs, filterCpuMs, aloneMs,
                    frameMs);
    }
    std::printf("slowest search keystroke filter: %.2f ms\n", slowestFilter);

    window->close();
    // The runtime is disposed while the application can still run the event loop the task needs,
    // before `bench` is destroyed.
    runTask(runtime->dispose());
    return 0;
}
