// Figures of a card revision's attachment tiles, on the real window (offscreen or Xvfb, with the
// software renderer): a revision of 20 pictures of about 5 MB each (noisy JPEGs, made once per
// run), shown as the card page shows them.
//   interactive      time from pushing the page to its first frame (the tiles' placeholders)
//   all thumbnails   time from pushing the page to the frame that shows the last thumbnail
//   longest stall    the event loop's longest stall meanwhile (a 5 ms ticker that runs late),
//                    and how much of it the UI thread spent computing (the rest it waited for
//                    a core: the workers decode on every core there is)
// Usage: corvane_bench_attachments [RUNS]
#include "bench/desktop/bench_window.h"
#include "features/app/app_model.h"
#include "features/cards/card_values.h"
#include "services/card_service/corvane_card_service.h"
#include "tests/app/runtime_node.h"
#include "ui/loader/corvane_ui_loader.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

using namespace corvane;
using namespace corvane::test;

namespace {

// Also the finishing line of a run: it ends at the first frame with this many visible thumbnails.
constexpr int pictureCount = 20;

// About 5 MB: noise does not compress.
QByteArray noisyJpeg(quint32 seed) {
    // RGB32 takes four bytes a pixel, so a row is exactly `width()` values of 32 bits, which is
    // what `fillRange` writes below. The same seed gives the same pixels again, which keeps runs
    // of the program comparable.
    QImage image(2600, 1800, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y)
        random.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), image.width());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 92);
    return bytes;
}

// The calling thread's time spent waiting for a core, from the scheduler's statistics.
qint64 threadRunQueueMs() {
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The second field is the time spent waiting on a run queue, in nanoseconds: `500000000
    // 42000000 900` gives 42 ms. A missing field converts to 0, the same answer as when the file
    // cannot be opened.
    return stat.readAll().split(' ').value(1).toLongLong() / 1000000;
}

// Counts through the tree of visual children. A hidden item ends the walk for everything below it,
// but an item scrolled out of view still counts, since `isVisible` does not look at the viewport.
int countVisible(QQuickItem* item, const QString& name) {
    if (!item->isVisible())
        return 0;
    int count = item->objectName() == name ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        count += countVisible(child, name);
    return count;
}

// The aliases let `main` hand the tiles their values as the page's initial properties. The 32
// added to the content height is the 16 of margin above the tiles and the same below.
const QByteArray tilesPage = "import QtQuick\n"
                             "import QtQuick.Controls\n"
                             "import Corvane.Ui\n"
                             "Page {\n"
                             "    property alias app: tiles.app\n"
                             "    property alias vault: tiles.vault\n"
                             "    property alias attachmentIds: tiles.attachmentIds\n"
                             "    Flickable {\n"
                             "        anchors.fill: parent\n"
                             "        contentHeight: tiles.height + 32\n"
                             "        RevisionAttachments {\n"
                             "            id: tiles\n"
                             "            x: 16\n"
                             "            y: 16\n"
                             "            width: parent.width - 32\n"
                             "        }\n"
                             "    }\n"
                             "}\n";

} // namespace

// Saves one card with all the pictures, then leaves the runs to the event loop. `startRun` pushes
// the page, the `frameSwapped` handler takes the times and ends the run, and a timer starts the
// next one until the last run quits the loop.
int main(int argc, char* argv[]) {
    prepareQuickUi();
    QGuiApplication application(argc, argv);
    // No argument means 3 runs. `0` or text that is no number is raised to 1, because the run
    // counter is compared for equality and would never meet 0.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    bench::BenchWindow bench;
    if (!bench.window)
        return 1;
    AppModel& app = bench.app;
    QQuickWindow* const window = bench.window;

    CorvaneRuntime& runtime = *app.runtime();
    const CorvaneVaultInfo info = runTask(runtime.createVault(QStringLiteral("Pictures")));
    const auto vault =
        std::make_shared<const CorvaneVault>(runtime.identity().openVault(info.vaultId));
    QList<CorvaneAttachmentInput> pictures;
    qint64 total = 0;
    for (int i = 0; i < pictureCount; ++i) {
        // A seed of its own makes each picture different, so no two attachments hold the same
        // bytes.
        QByteArray bytes = noisyJpeg(quint32(i + 1));
        total += bytes.size();
        pictures.append({QStringLiteral("photo-%1.jpg").arg(i + 1), QStringLiteral("image/jpeg"),
                         std::move(bytes)});
    }
    const CorvaneCard card =
        runTask(runtime.cardService().saveCard(*vault, QStringLiteral("Photos"),
                                               QStringLiteral("Photos"), pictures),
                std::chrono::minutes(5));
    // Lets go of the JPEG bytes before anything is timed; from here on the card is used only for
    // its attachment ids.
    pictures.clear();
    std::printf("revision: %d pictures of 2600x1800, %.1f MB in all\n", pictureCount,
                double(total) / 1e6);

    QQmlComponent component(&bench.engine);
    component.setData(tilesPage, QUrl(QStringLiteral("qrc:/bench/AttachmentsBenchPage.qml")));
    if (component.isError()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    const QVariantMap properties{{QStringLiteral("app"), QVariant::fromValue(&app)},
                                 {QStringLiteral("vault"), QVariant::fromValue(vault)},
                                 {QStringLiteral("attachmentIds"), QVariant(card.attachmentIds)}};

    QTimer ticker;
    ticker.setInterval(5);
    QElapsedTimer tick;
    qint64 longestStall = 0;
    qint64 stallCpu = 0;
    qint64 lastCpu = 0;
    qint64 stallQueued = 0;
    qint64 lastQueued = 0;
    // Measures the gap between two ticks, so an undisturbed loop shows about 5 ms rather than 0.
    // If a tick comes after 80 ms and the thread's CPU time went from 100 to 130 ms, the stall is
    // 80 ms with 30 ms computing.
    QObject::connect(&ticker, &QTimer::timeout, &application, [&] {
        const qint64 elapsed = tick.restart();
        const auto cpu = qint64(bench::threadCpuMs());
        const qint64 queued = threadRunQueueMs();
        if (elapsed > longestStall) {
            longestStall = elapsed;
            stallCpu = cpu - lastCpu;
            stallQueued = queued - lastQueued;
        }
        // Moved on at each tick, not just at a new longest one, so that the differences cover the
        // same gap as `elapsed`.
        lastCpu = cpu;
        lastQueued = queued;
    });

    int run = 0;
    QElapsedTimer clock;
    qint64 interactive = -1;
    QMetaObject::Connection frames;
    // A `std::function` because the frame handler schedules it again by name. The captures are
    // references to locals of `main`, which stay alive for as long as the event loop runs.
    std::function<void()> startRun = [&] {
        interactive = -1;
        longestStall = 0;
        stallCpu = 0;
        lastCpu = qint64(bench::threadCpuMs());
        lastQueued = threadRunQueueMs();
        frames = QObject::connect(window, &QQuickWindow::frameSwapped, &application, [&] {
            QQuickItem* root = window->contentItem();
            // Only the first frame with a placeholder sets this. It stays -1, and is printed so,
            // if the thumbnails appear without any placeholder having been visible in a frame.
            if (interactive < 0 && countVisible(root, QStringLiteral("attachmentLoading")) > 0)
                interactive = clock.elapsed();
            if (countVisible(root, QStringLiteral("attachmentThumbnail")) < pictureCount)
                return;
            const qint64 all = clock.elapsed();
            // Each run connects a handler of its own, so this one must go before the page is
            // popped. Otherwise later frames could finish the same run again, and the next run
            // would be reported twice.
            QObject::disconnect(frames);
            ticker.stop();
            std::printf("run %d: interactive %lld ms, all thumbnails %lld ms, longest stall "
                        "%lld ms (%lld ms computing, %lld ms waiting for a core)\n",
                        run + 1, static_cast<long long>(interactive), static_cast<long long>(all),
                        static_cast<long long>(longestStall), static_cast<long long>(stallCpu),
                        static_cast<long long>(stallQueued));
            std::fflush(stdout);
            QMetaObject::invokeMethod(window, "popToFirst");
            if (++run == runs) {
                QTimer::singleShot(500, &application, [] { QCoreApplication::exit(0); });
                return;
            }
            // Let the page go before the next run.
            QTimer::singleShot(1000, &application, [&] { startRun(); });
        });
        // `tick` starts before the ticker so that the first timeout has a point to measure from.
        // `clock` starts right before the push, so the time taken to create the page is part of
        // the figures.
        tick.start();
        ticker.start();
        clock.start();
        QVariant page;
        QMetaObject::invokeMethod(window, "pushPage", Q_RETURN_ARG(QVariant, page),
                                  Q_ARG(QVariant, QVariant::fromValue(&component)),
                                  Q_ARG(QVariant, properties));
    };
    // Fires only once the loop below runs, leaving the window half a second to settle before the
    // first measurement.
    QTimer::singleShot(500, &application, [&] { startRun(); });
    const int status = QGuiApplication::exec();
    // Disposed while `bench` is still alive, since `runtime` is a reference obtained through its
    // model.
    runTask(runtime.dispose());
    return status;
}
