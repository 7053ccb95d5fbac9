#pragma once

#include "features/app/app_model.h"
#include "ui/gallery/gallery_database.h"
#include "ui/gallery/gallery_secret_store.h"

#include <QCoroTask>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

class QQuickItem;
class QQuickWindow;

namespace corvane {

// One window of the gallery on data of its own: a memory secret store, a temporary folder and
// loopback endpoints that nothing listens on, the lifecycle `paused` (nothing on the network).
// Drives the screens as a user would, through the items' objectNames.
class GallerySession {
public:
    enum class Data { none, identity, failingStore };

    // `vaults`: names of vaults made before the window opens (with an identity).
    GallerySession(Data data, const QStringList& vaults, QSize size);
    ~GallerySession();

    bool loaded() const { return m_window != nullptr; }
    // The session's own folder (its database, attachments and any files a walk writes).
    QString folder() const { return m_folder.path(); }
    AppModel& app() { return *m_app; }
    // The session's secret store (none for `failingStore`).
    std::shared_ptr<SecretStore> secretStore() const { return m_store; }
    // The rules of the secret store and the database by which a walk holds or fails what a
    // screen waits for. The session ends them before it closes.
    GallerySecretStore& secretRules() { return *m_secrets; }
    GalleryDatabase& database() { return *m_database; }
    QQuickWindow& window() { return *m_window; }

    // Runs the first bootstrap to its end.
    void start();
    // Runs `task` on the event loop until it completes; false when it failed.
    static bool runToEnd(QCoro::Task<> task);
    // Lets the event loop run, so that animations and asynchronous steps finish.
    static void settle(std::chrono::milliseconds time = std::chrono::milliseconds(250));
    // Runs the loop until `done` holds or `timeout` passes; whether it held.
    static bool waitFor(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));

    QObject* find(const QString& name) const;
    // The first visible item of that name.
    QQuickItem* visibleItem(const QString& name) const;
    // Waits until an item of that name shows (a page pushed, a load finished).
    bool shows(const QString& name);
    // A click at the centre of the visible item; false when there is none.
    bool click(const QString& name);
    // The sidebar's entry or the bottom bar's, whichever the width shows.
    bool selectPage(const QString& sidebarName, const QString& barName);
    // A right-click on the visible item, at the middle of the part of it inside the window.
    bool rightClick(const QString& name);
    // Moves the pointer over the middle of the visible item, as hovering does (with the item's
    // hover on, if it is a control).
    bool hover(const QString& name);
    // Sets a property of the visible item; false when there is none.
    bool set(const QString& name, const char* property, const QVariant& value);
    // Calls a QML method without arguments (open, close, ...).
    bool call(const QString& name, const char* method);
    void resize(QSize size);
    // The window as drawn now.
    QImage grab();
    // What the QML engine warned about so far.
    const QStringList& warnings() const { return m_warnings; }

private:
    void _pressAndRelease(QPointF point, Qt::MouseButton button);

    QTemporaryDir m_folder;
    std::shared_ptr<GallerySecretStore> m_secrets = std::make_shared<GallerySecretStore>();
    std::shared_ptr<SecretStore> m_store;
    std::unique_ptr<GalleryDatabase> m_database;
    std::unique_ptr<AppModel> m_app;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
    QStringList m_warnings;
};

} // namespace corvane
