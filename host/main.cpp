/*
 * Takes the desktop program from its raw arguments to the event loop. The information options
 * answer and return before an application object exists. Every other run creates the application,
 * parses the options and then either renders the gallery and exits or builds the model, loads the
 * main window and starts the model behind it. These objects are locals of main, so they go in
 * reverse order once the loop ends: the QML engine before the model it shows, the application and
 * then the COM apartment after both.
 */
#include "common/async.h"
#include "common/console.h"
#include "common/version.h"
#include "features/app/app_model.h"
#include "features/app/desktop_setup.h"
#include "features/app/theme.h"
#include "host/host_options.h"
#include "host/host_platform.h"
#include "platform/color_scheme/system_color_scheme.h"
#include "platform/process/memory_settings.h"
#include "ui/gallery/screen_gallery.h"
#include "ui/loader/corvane_ui_loader.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>

using namespace corvane;

namespace {

// A desktop window in front counts as the foreground until the system says otherwise.
std::optional<AppLifecycleState> desktopLifecycle() {
    // Inactive and hidden count as resumed too; only a suspended application is paused.
    return QGuiApplication::applicationState() == Qt::ApplicationSuspended
               ? AppLifecycleState::paused
               : AppLifecycleState::resumed;
}

const char* const usage = "Usage: corvane [--home DIR] [--gallery DIR] [--version] [--help]\n";

// --version and --help answer before any window system is asked for, so they work anywhere.
std::optional<int> answerInformation(int argc, char* argv[]) {
    // The first match decides: `--help --version` prints the help alone. Index 0 is the program
    // path.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--version") == 0) {
            std::printf("corvane %s\n", versionText);
            return 0;
        }
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
            std::printf("%s\nCorvane: private notes in encrypted vaults, synchronised between your "
                        "own devices.\n\n"
                        "  --home DIR     keep the notes and keys in DIR instead of your "
                        "documents folder and the system's key store\n"
                        "  --gallery DIR  draw every screen into PNG files in DIR, then quit\n"
                        "  --version      show the version\n"
                        "  -h, --help     show this help\n",
                        usage);
            return 0;
        }
    }
    return std::nullopt;
}

// The gallery draws off screen with the software renderer, the same on every machine.
void prepareGalleryRendering(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--gallery") == 0) {
            // Qt reads this while the application object is made, so main has to call this
            // function before createApplication. On Linux the value also keeps createApplication
            // from asking for the portal's theme.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            qputenv("QT_QUICK_BACKEND", "software");
        }
    }
}

} // namespace

int main(int argc, char* argv[]) {
    applyMemorySettings();
    // Comes before answerInformation, whose output would otherwise not reach the console on
    // Windows.
    host::attachConsole();
    if (const auto answered = answerInformation(argc, argv))
        return *answered;
    // Declared before the application, so COM is entered first and left only after the application
    // is gone.
    host::ComApartment com;
    prepareGalleryRendering(argc, argv);
    prepareQuickUi();
    const std::unique_ptr<QGuiApplication> application = host::createApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(versionText));

    QString error;
    // Needs the application object: on Linux the arguments come from QCoreApplication, which has
    // by then taken out the options meant for Qt itself.
    const auto options = host::HostOptions::parse(host::commandLineArguments(), &error);
    if (!options) {
        std::fprintf(stderr, "corvane: %s\n%s", qPrintable(error), usage);
        // Exit code 2 stands for arguments that do not read, 1 for a gallery or a main window that
        // failed.
        return 2;
    }
    // Returns before the home folder is opened, so a gallery run does not use `--home`.
    if (!options->galleryFolder.isEmpty())
        return renderScreenGallery(options->galleryFolder) ? 0 : 1;

    const auto scheme = SystemColorScheme::create();
    // The signal connected next reports later changes only, so the current value is set by hand.
    Theme::instance()->setSystemDark(scheme->dark());
    QObject::connect(scheme.get(), &SystemColorScheme::changed, Theme::instance(),
                     &Theme::setSystemDark);

    DesktopSetup setup = DesktopSetup::forHome(options->home);
    DesktopServices services;
    services.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    services.version = QCoreApplication::applicationVersion();
    // `setup` and `services` are moved from here and must not be read further down.
    AppModel app(std::move(setup.environment), std::move(setup.secretStore), desktopLifecycle,
                 std::move(services));
    QObject::connect(application.get(), &QGuiApplication::applicationStateChanged, &app,
                     &AppModel::handleApplicationState);

    QQmlApplicationEngine engine;
    QQuickWindow* window = loadMainWindow(engine, &app);
    if (!window)
        return 1;
    window->setPosition(10, 10);
    window->resize(1280, 720);
    // Done before show(), so the window first appears with its icon and title bar mode in place.
    host::integrateWindow(*window);
    // Shown at its first frame: transparent until the scene has been drawn once.
    window->setOpacity(0);
    // frameSwapped can come from the render thread; with `window` as the context, the lambda runs
    // on the window's own thread. One frame is enough, hence the single shot.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [window] { window->setOpacity(1); },
        Qt::SingleShotConnection);
    window->show();

    // Not waited for: main must go on to exec(), whose event loop serves whatever the start still
    // has pending.
    startDetached(app.start(), QStringLiteral("Unable to initialize Corvane"));
    return QGuiApplication::exec();
}
