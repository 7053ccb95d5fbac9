// Figures of the desktop program, measured on the real window (run.sh runs it under Xvfb with
// the software renderer, inside a network namespace of its own):
//   first-frame HOME START_NS  time from START_NS (CLOCK_REALTIME, taken before the process was
//                              started) to the first frame that shows the page the bootstrap
//                              chose (workspace or welcome screen)
//   idle HOME SECONDS          resident memory after SECONDS on the workspace
//   restore HOME PHRASE...     the event loop's longest stall while a restore derives the identity
#include "common/async.h"
#include "features/app/desktop_setup.h"
#include "features/app/theme.h"
#include "features/onboarding/recovery_page.h"
#include "platform/process/memory_settings.h"
#include "ui/loader/corvane_ui_loader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace corvane;

namespace {

// Reads the system clock because START_NS comes from the same clock in another process. A clock
// adjustment between the two readings would shift the result.
qint64 realtimeNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Finds the VmRSS line the Linux kernel reports for this process. The prefix is six characters
// long, so mid(6) leaves the value with its unit, such as "51200 kB". An unreadable file or an
// absent line gives "unknown".
QString residentMemory() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return QString::fromLatin1(line.mid(6).trimmed());
    }
    return QStringLiteral("unknown");
}

QQuickItem* visibleItem(QQuickWindow* window, const QString& name) {
    return findVisibleItem(*window, name);
}

// Runs `then` once the item is shown and no page transition runs.
void whenVisible(QQuickWindow* window, const QString& name,
                 const std::function<void(QQuickItem*)>& then) {
    QQuickItem* item = visibleItem(window, name);
    QQuickItem* stack = visibleItem(window, QStringLiteral("stack"));
    // A stack that is not found counts as idle. When the item is ready at the first look, `then`
    // runs before whenVisible returns.
    if (item && !(stack && stack->property("busy").toBool())) {
        then(item);
        return;
    }
    // Retries every 20 ms with no upper limit. Name and callback are captured by value because the
    // caller's references may be gone by then, and the window as context drops the retry if it is
    // destroyed.
    QTimer::singleShot(20, window, [window, name, then] { whenVisible(window, name, then); });
}

} // namespace

int main(int argc, char* argv[]) {
    applyMemorySettings();
    prepareQuickUi();
    QGuiApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane"));
    const QStringList arguments = QCoreApplication::arguments();
    // Counts the program name, the mode and HOME; what follows depends on the mode.
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: %s first-frame|idle|restore HOME ...\n", argv[0]);
        return 2;
    }
    const QString mode = arguments.at(1);
    DesktopSetup setup = DesktopSetup::forHome(arguments.at(2));
    AppModel app(
        std::move(setup.environment), std::move(setup.secretStore),
        [] { return AppLifecycleState::resumed; }, DesktopServices{});
    QQmlApplicationEngine engine;
    QQuickWindow* window = loadMainWindow(engine, &app);
    if (!window)
        return 1;
    window->setPosition(10, 10);
    window->resize(1280, 720);
    window->show();

    // The handlers below capture these locals by reference. That works because main stays in
    // exec() until the run ends.
    const QStringList words = arguments.mid(3); // restore: the phrase
    QTimer ticker;
    QElapsedTimer clock;
    qint64 longest = 0;
    bool measuring = false;
    if (mode == QLatin1String("first-frame")) {
        const qint64 started = arguments.value(3).toLongLong();
        // The mode handlers are connected before the bootstrap is started at the end of main, so
        // the first page change cannot be missed.
        QObject::connect(&app, &AppModel::pageChanged, window, [&] {
            // Startup means that the bootstrap has not chosen a page yet.
            if (app.page() == AppModel::Page::Startup)
                return;
            const auto page = app.page();
            // Connecting only after the page change ties the figure to a frame swapped after it,
            // and the single-shot connection reports just one. `page` is copied, so the text names
            // the page seen at the change.
            QObject::connect(
                window, &QQuickWindow::frameSwapped, &application,
                [started, page] {
                    std::printf("first frame of the %s: %.0f ms after the process started\n",
                                page == AppModel::Page::Workspace ? "workspace" : "welcome screen",
                                double(realtimeNs() - started) / 1e6);
                    QCoreApplication::exit(0);
                },
                Qt::SingleShotConnection);
        });
    } else if (mode == QLatin1String("idle")) {
        const int seconds = arguments.value(3, QStringLiteral("10")).toInt();
        QObject::connect(&app, &AppModel::pageChanged, window, [&, seconds] {
            if (app.page() != AppModel::Page::Workspace)
                return;
            // The wait counts from the arrival on the workspace, not from the program start.
            QTimer::singleShot(std::chrono::seconds(seconds), &application, [seconds] {
                std::printf("resident memory after %d s on the workspace: %s\n", seconds,
                            qPrintable(residentMemory()));
                QCoreApplication::exit(0);
            });
        });
    } else if (mode == QLatin1String("restore")) {
        // Ticks every 5 ms; a late tick is a stall of the event loop.
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, &application, [&] {
            // Restart returns the time since the previous tick, so the normal 5 ms interval is
            // part of the figure. If the loop is blocked for 40 ms, the next tick records about
            // 40.
            const qint64 elapsed = clock.restart();
            if (measuring)
                longest = std::max(longest, elapsed);
        });
        QObject::connect(&app, &AppModel::pageChanged, window, [&] {
            if (app.page() == AppModel::Page::Welcome) {
                // The restore runs as a chain: the welcome page shows its link, the click opens
                // the recovery page, and its twelfth word field signals that the words can be
                // entered. Each step also waits for the page transition to end.
                whenVisible(window, QStringLiteral("restoreLinkButton"), [&](QQuickItem* link) {
                    QMetaObject::invokeMethod(link, "clicked");
                    whenVisible(window, QStringLiteral("wordField12"), [&](QQuickItem*) {
                        // Looked up only now, since the recovery page has to be loaded before its
                        // model can be found.
                        auto* recovery = window->findChild<RecoveryPageModel*>();
                        for (int i = 0; i < words.size(); ++i)
                            recovery->setInputWord(i, words.at(i));
                        // The clock starts right before the restore, so the first tick measures
                        // from here and not from the page changes before it.
                        clock.start();
                        ticker.start();
                        measuring = true;
                        recovery->restoreIdentity();
                    });
                });
            } else if (app.page() == AppModel::Page::Workspace && measuring) {
                std::printf("longest event loop stall while restoring: %lld ms\n",
                            static_cast<long long>(longest));
                QCoreApplication::exit(0);
            }
        });
    }
    // The zero timer fires once exec() runs the event loop. Nothing awaits the bootstrap task; the
    // mode handlers follow it through pageChanged and end the program.
    QTimer::singleShot(0, &app, [&app] { startDetached(app.start(), QStringLiteral("bench")); });
    return QGuiApplication::exec();
}
