#include "common/async.h"
#include "common/console.h"
#include "features/app/app_model.h"
#include "features/app/theme.h"
#include "host/host_options.h"
#include "host/host_platform.h"
#include "platform/color_scheme/system_color_scheme.h"
#include "platform/process/memory_settings.h"
#include "platform/secret_store/file_secret_store.h"
#include "platform/secret_store/system_secret_store.h"
#include "ui/gallery/screen_gallery.h"
#include "ui/loader/corvane_ui_loader.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>

#include <cstdio>

using namespace corvane;

namespace {

AppModel::SecretStoreFactory secretStoreFor(const QString& home) {
    if (home.isEmpty())
        return [] { return createSystemSecretStore(); };
    return [home]() -> QCoro::Task<std::shared_ptr<SecretStore>> {
        co_return FileSecretStore::inFolder(home);
    };
}

// A desktop window in front counts as the foreground until the system says otherwise.
std::optional<AppLifecycleState> desktopLifecycle() {
    return QGuiApplication::applicationState() == Qt::ApplicationSuspended
               ? AppLifecycleState::paused
               : AppLifecycleState::resumed;
}

} // namespace

int main(int argc, char* argv[]) {
    applyMemorySettings();
    host::attachConsole();
    host::ComApartment com;
    prepareQuickUi();
    QGuiApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION_TEXT));

    QString error;
    const auto options = host::HostOptions::parse(host::commandLineArguments(), &error);
    if (!options) {
        std::fprintf(stderr, "corvane: %s\nusage: corvane [--home DIR] [--gallery DIR]\n",
                     qPrintable(error));
        return 2;
    }
    if (!options->galleryFolder.isEmpty())
        return renderScreenGallery(options->galleryFolder) ? 0 : 1;

    const auto scheme = SystemColorScheme::create();
    Theme::instance()->setSystemDark(scheme->dark());
    QObject::connect(scheme.get(), &SystemColorScheme::changed, Theme::instance(),
                     &Theme::setSystemDark);

    if (!options->home.isEmpty())
        QDir().mkpath(options->home);
    const QString documents =
        options->home.isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
            : options->home;
    DesktopServices services;
    services.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    services.version = QCoreApplication::applicationVersion();
    AppModel app(CorvaneRuntimeEnvironment::system(nullptr, documents),
                 secretStoreFor(options->home), desktopLifecycle, std::move(services));
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &app,
                     &AppModel::handleApplicationState);

    QQmlApplicationEngine engine;
    QQuickWindow* window = loadMainWindow(engine, &app);
    if (!window)
        return 1;
    window->setPosition(10, 10);
    window->resize(1280, 720);
    host::integrateWindow(*window);
    // Shown at its first frame: transparent until the scene has been drawn once.
    window->setOpacity(0);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [window] { window->setOpacity(1); },
        Qt::SingleShotConnection);
    window->show();

    startDetached(app.start(), QStringLiteral("Unable to initialize Corvane"));
    return QGuiApplication::exec();
}
