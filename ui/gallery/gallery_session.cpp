/*
 * Opens the real app window on private data and drives it by item name. The constructor fills the
 * secret store first, then builds the environment, the app model and the QML engine; `start`
 * afterwards runs the bootstrap. Input is made of synthetic mouse events and property writes, and
 * most steps end by running a nested event loop so that bindings, animations and coroutines catch
 * up. The destructor takes things down in a fixed order: held operations, runtime, engine.
 */
#include "ui/gallery/gallery_session.h"

#include "app/settings/device_settings.h"
#include "common/async.h"
#include "common/errors.h"
#include "corvane_crypto/src/identity/corvane_crypto.h"
#include "corvane_crypto/src/vault_store/corvane_vault_store.h"
#include "platform/dns_sd/fake_dns_sd.h"
#include "ui/loader/corvane_ui_loader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace corvane {

namespace {

class GalleryDeviceInfo final : public DeviceInfo {
public:
    QString computerName() const override { return QStringLiteral("Studio desktop"); }
};

// The parameters are taken by value because the coroutine suspends and its frame must own them.
// The identity is saved before the vaults, each of which is created with its owner id.
QCoro::Task<> storeIdentityAndVaults(std::shared_ptr<SecretStore> store, QStringList vaults) {
    CorvaneCrypto crypto(store);
    co_await crypto.initialize();
    const QString phrase = CorvaneCrypto::generateRecoveryPhrase();
    CorvaneIdentity identity = co_await CorvaneCrypto::restore(phrase);
    co_await crypto.saveIdentity(identity);
    // A backup a moment ago: the reminder shows only where a walk asks for it.
    DeviceSettings settings(store);
    const Instant now = nowUtc();
    co_await settings.setLastBackup(now);
    CorvaneVaultStore vaultStore(store);
    for (const QString& name : vaults) {
        // Named locals: a temporary inside an awaited call is destroyed twice (GCC 12).
        QString vaultName = name;
        QString owner = identity.ownerId();
        co_await vaultStore.create(std::move(vaultName), std::move(owner));
    }
}

} // namespace

GallerySession::GallerySession(Data data, const QStringList& vaults, QSize size) {
    // Runs before the app model exists, so that the bootstrap finds the identity and the vaults
    // already stored. For the other kinds of data, `vaults` is ignored.
    if (data == Data::identity)
        runToEnd(storeIdentityAndVaults(m_secrets, vaults));

    RuntimeEnvironment environment;
    // With `failingStore`, `m_store` stays null, but `m_secrets` still exists, so `secretRules()`
    // and the destructor work for every kind of session.
    if (data != Data::failingStore)
        m_store = m_secrets;
    environment.secretStore = m_store;
    environment.deviceInfo = std::make_shared<GalleryDeviceInfo>();
    environment.database = std::make_shared<AppDatabase>(m_folder.filePath(AppDatabase::fileName));
    // Shares the app's own database object, so that holding it affects the app's queries. It must
    // be made before `environment` is moved into the model.
    m_database = std::make_unique<GalleryDatabase>(environment.database);
    environment.documentsFolder = m_folder.path();
    environment.dnsSd = std::make_shared<FakeDnsSd>();
    environment.lan = LanEndpoints::loopbackOnly();
    environment.lan.scanDuration = std::chrono::milliseconds(200);

    AppModel::SecretStoreFactory failing;
    if (data == Data::failingStore) {
        // The `co_return` is never reached but makes the lambda a coroutine: the exception then
        // travels in the task and appears where it is awaited, instead of leaving the call itself.
        failing = []() -> QCoro::Task<std::shared_ptr<SecretStore>> {
            throw StateError("The secret store could not be opened: no secret service answered.");
            co_return std::shared_ptr<SecretStore>();
        };
    }
    DesktopServices services;
    // Reports success without opening anything, so a click on a link starts no browser.
    services.openUrl = [](const QUrl&) { return true; };
    services.version = QCoreApplication::applicationVersion();
    m_app = std::make_unique<AppModel>(
        std::move(environment), std::move(failing), [] { return AppLifecycleState::paused; },
        std::move(services));
    m_engine = std::make_unique<QQmlApplicationEngine>();
    // Connected before the window loads, so that warnings from loading are collected too. The
    // destructor resets the engine explicitly, while `m_warnings` still exists.
    QObject::connect(m_engine.get(), &QQmlEngine::warnings, m_engine.get(),
                     [this](const QList<QQmlError>& list) {
                         for (const QQmlError& warning : list)
                             m_warnings << warning.toString();
                     });
    m_window = loadMainWindow(*m_engine, m_app.get());
    // Without a window `loaded()` is false, and the methods that use `m_window` must not be
    // called.
    if (!m_window)
        return;
    m_window->resize(size);
    m_window->show();
    settle();
}

GallerySession::~GallerySession() {
    // What a walk held ends first (a held secret fails, the database goes on), so that no
    // operation is left waiting when the runtime and the window go.
    const bool heldSecret = m_secrets->endRules();
    // `release()` stands on the left so that it runs whether or not a secret was held. The loop
    // then runs only if something was let go and needs time to finish.
    if (m_database->release() || heldSecret)
        settle();
    // The runtime is disposed of while the engine and the window still exist; the engine goes
    // next, ahead of the model its QML was loaded with.
    if (m_app && m_app->runtime())
        runToEnd(m_app->runtime()->dispose());
    m_engine.reset();
    settle(std::chrono::milliseconds(20));
}

void GallerySession::start() {
    runToEnd(m_app->start());
    settle();
}

bool GallerySession::runToEnd(QCoro::Task<> task) {
    bool done = false;
    bool failed = false;
    // The flags are passed as pointers, not captured: captures live in the lambda object and not
    // in the coroutine's frame. An exception ends here as a flag, set before `finished`, so
    // whoever sees the end also sees the failure.
    auto wrapper = [](QCoro::Task<> inner, bool* finished, bool* failure) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            *failure = true;
        }
        *finished = true;
    };
    auto running = wrapper(std::move(task), &done, &failed);
    waitFor([&] { return done; }, std::chrono::seconds(30));
    return done && !failed;
}

void GallerySession::settle(std::chrono::milliseconds time) {
    // Always runs for the whole time, even if nothing is pending. Events are delivered meanwhile,
    // so items looked up before this call may be gone after it.
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

bool GallerySession::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before the first turn of the loop, so one that already holds costs
    // no time. After that it is checked about every 10 ms.
    while (!done()) {
        if (timer.hasExpired(timeout.count()))
            return false;
        settle(std::chrono::milliseconds(10));
    }
    return true;
}

QObject* GallerySession::find(const QString& name) const {
    // Also finds what is not a visible item, such as models and closed popups.
    return m_window->findChild<QObject*>(name);
}

QQuickItem* GallerySession::visibleItem(const QString& name) const {
    return findVisibleItem(*m_window, name);
}

bool GallerySession::click(const QString& name) {
    // A click during a page transition would land where the item is not yet.
    if (QQuickItem* stack = visibleItem(QStringLiteral("stack")))
        waitFor([stack] { return !stack->property("busy").toBool(); }, std::chrono::seconds(2));
    // Looked up only after the wait, since the transition may have changed which item of this name
    // is visible. If the stack is still busy after two seconds, the click goes ahead anyway.
    QQuickItem* item = visibleItem(name);
    if (!item)
        return false;
    _pressAndRelease(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)),
                     Qt::LeftButton);
    return true;
}

bool GallerySession::shows(const QString& name) {
    return waitFor([&] { return visibleItem(name) != nullptr; });
}

bool GallerySession::selectPage(const QString& sidebarName, const QString& barName) {
    // The bar's entry is tried only if the sidebar's is not visible, so at most one of them is
    // clicked.
    return click(sidebarName) || click(barName);
}

bool GallerySession::rightClick(const QString& name) {
    QQuickItem* item = visibleItem(name);
    if (!item)
        return false;
    // A long text reaches below the window: press where it shows.
    const QRectF shown = item->mapRectToScene(item->boundingRect())
                             .intersected(QRectF(QPointF(0, 0), QSizeF(m_window->size())));
    // With a window 600 high, an item from y 500 to 900 is cut to 500 to 600 and pressed at 550;
    // its own centre, 700, would miss the window. An item scrolled out entirely leaves an empty
    // rectangle.
    if (shown.isEmpty())
        return false;
    _pressAndRelease(shown.center(), Qt::RightButton);
    return true;
}

void GallerySession::_pressAndRelease(QPointF point, Qt::MouseButton button) {
    const QPointF global = m_window->mapToGlobal(point.toPoint());
    // `sendEvent` delivers at once, so the press is handled before the release is built. The
    // release names its button but reports none as still down.
    QMouseEvent press(QEvent::MouseButtonPress, point, global, button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, global, button, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(m_window, &release);
    settle();
}

bool GallerySession::hover(const QString& name) {
    QQuickItem* item = visibleItem(name);
    if (!item)
        return false;
    // A platform without hover effects (offscreen) leaves controls' hover off.
    if (item->property("hoverEnabled").isValid())
        item->setProperty("hoverEnabled", true);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QMouseEvent move(QEvent::MouseMove, centre, m_window->mapToGlobal(centre.toPoint()),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window, &move);
    settle();
    return true;
}

bool GallerySession::set(const QString& name, const char* property, const QVariant& value) {
    // The result says only that the item was visible, not that it has such a property.
    QObject* object = visibleItem(name);
    if (!object)
        return false;
    object->setProperty(property, value);
    settle();
    return true;
}

bool GallerySession::call(const QString& name, const char* method) {
    // Uses `find`, not `visibleItem`, so that a closed popup can be opened. A method name the
    // object does not have gives false.
    QObject* object = find(name);
    if (!object || !QMetaObject::invokeMethod(object, method))
        return false;
    settle();
    return true;
}

void GallerySession::resize(QSize size) {
    m_window->resize(size);
    // The content follows the window's new size through events, so its width is awaited before the
    // layout gets time to settle.
    waitFor([&] { return m_window->contentItem()->width() == size.width(); },
            std::chrono::seconds(2));
    settle();
}

QImage GallerySession::grab() {
    return m_window->grabWindow();
}

} // namespace corvane
