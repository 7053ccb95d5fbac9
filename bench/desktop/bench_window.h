#pragma once

#include "features/app/app_model.h"
#include "tests/app/runtime_node.h"
#include "tests/support/run_task.h"
#include "ui/loader/corvane_ui_loader.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <ctime>

namespace corvane::bench {

// The real window on a real runtime with an identity (loopback only, lifecycle paused), shown
// at 1280×720 with its bootstrap run; `window` is null when the QML did not load.
struct BenchWindow {
    BenchWindow()
        : node(1, test::ownerPhrase, QStringLiteral("Bench desktop"))
        , app(
              node.environment, AppModel::SecretStoreFactory{},
              [] { return AppLifecycleState::paused; }, DesktopServices{})
        , window(loadMainWindow(engine, &app)) {
        if (!window)
            return;
        window->resize(1280, 720);
        window->show();
        test::runTask(app.start());
    }

    test::RuntimeNode node;
    AppModel app;
    QQmlApplicationEngine engine;
    QQuickWindow* window;
};

// CPU time of the calling thread in milliseconds: its own work, without what other processes
// took.
inline double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace corvane::bench
