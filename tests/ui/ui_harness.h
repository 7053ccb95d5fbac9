#pragma once

#include "app/settings/device_settings.h"
#include "features/app/app_model.h"
#include "features/app/theme.h"
#include "tests/app/runtime_node.h"
#include "ui/loader/corvane_ui_loader.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

namespace corvane::test {

// Waits until no page transition runs and the window has drawn a frame, so that items are where
// a user sees them.
inline void settleWindow(QQuickWindow& window) {
    if (QQuickItem* stack = findVisibleItem(window, QStringLiteral("stack"))) {
        if (!QTest::qWaitFor([stack] { return !stack->property("busy").toBool(); }))
            qWarning("the page transition did not end");
    }
    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    window.update();
    swapped.wait(1000);
}

// Clicks the centre of the visible item `name`, once the window has settled; false when there
// is none.
inline bool clickItem(QQuickWindow& window, const QString& name) {
    settleWindow(window);
    QQuickItem* item = findVisibleItem(window, name);
    if (!item)
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// The real window on a real runtime: a RuntimeNode's memory secret store, temporary folder and
// loopback endpoints, the lifecycle `paused` (so nothing starts on the network unless a test
// asks), and the desktop services recorded instead of run. The device backed up a moment ago, so
// the backup reminder stays away unless a test asks for it.
class UiHarness {
public:
    // `identity` false: the store holds no identity, so the welcome screen shows.
    explicit UiHarness(bool identity, QSize size = {1280, 720})
        : node(1, ownerPhrase, QStringLiteral("Test desktop")) {
        if (!identity) {
            runTask(node.secrets->remove(QStringLiteral("corvane.root_key")));
            runTask(node.secrets->remove(QStringLiteral("corvane.owner_id")));
        }
        DeviceSettings settings(node.secrets);
        runTask(settings.setLastBackup(nowUtc()));
        DesktopServices services;
        services.openUrl = [this](const QUrl& url) {
            openedUrls << url;
            return openUrlResult;
        };
        services.version = QStringLiteral("1.1.1+16");
        app = std::make_unique<AppModel>(
            node.environment, AppModel::SecretStoreFactory{},
            [] { return AppLifecycleState::paused; }, std::move(services));
        QObject::connect(&engine, &QQmlEngine::warnings, &engine,
                         [this](const QList<QQmlError>& list) {
                             for (const QQmlError& warning : list)
                                 warnings << warning.toString();
                         });
        window = loadMainWindow(engine, app.get());
        QVERIFY2(window, "Main.qml did not load");
        window->resize(size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    ~UiHarness() {
        engine.clearComponentCache();
        if (app && app->runtime())
            runTask(app->runtime()->dispose());
    }

    // The first bootstrap, run to its end.
    void start() { runTask(app->start()); }

    // An item or popup anywhere in the window, by objectName; fails the test when none.
    template <typename T = QQuickItem> T* find(const QString& name) const {
        return window->findChild<T*>(name);
    }
    // A visible item by name (popups keep closed content around).
    QQuickItem* visibleItem(const QString& name) const { return findVisibleItem(*window, name); }

    bool click(const QString& name) { return clickItem(*window, name); }

    // Focuses the visible field `name` and types `text` key by key.
    bool type(const QString& name, const QString& text) {
        QQuickItem* item = visibleItem(name);
        if (!item)
            return false;
        item->forceActiveFocus();
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
        return true;
    }

    void resize(int width, int height = 720) { window->resize(width, height); }

    // The text of the snackbar's last message.
    QString message() const {
        QObject* label = find<QObject>(QStringLiteral("snackbarText"));
        return label ? label->property("text").toString() : QString();
    }

    RuntimeNode node;
    std::unique_ptr<AppModel> app;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    // Every warning the QML engine reported: a page that loads cleanly adds none.
    QStringList warnings;
    QList<QUrl> openedUrls;
    bool openUrlResult = true;
};

} // namespace corvane::test
