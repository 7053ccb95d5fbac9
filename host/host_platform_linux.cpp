#include "common/version.h"
#include "host/host_platform.h"
#include "platform/file_dialogs/portal_file_chooser.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>

namespace corvane::host {

namespace {

constexpr char themeVariable[] = "QT_QPA_PLATFORMTHEME";

bool wantsPortalTheme() {
    if (qEnvironmentVariableIsSet(themeVariable))
        return false;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal"))
        return false;
    return portalFileChooserRuns();
}

std::unique_ptr<QGuiApplication> makeApplication(int& argc, char** argv) {
    if (!wantsPortalTheme())
        return std::make_unique<QGuiApplication>(argc, argv);
    // The theme's other parts come from the one Qt would have chosen; only the dialogs change.
    // Without its plugin installed, Qt goes on with that one.
    qputenv(themeVariable, "xdgdesktopportal");
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    // Read once the application is made: programs started from here keep the user's choice.
    qunsetenv(themeVariable);
    return application;
}

} // namespace

void attachConsole() {}

ComApartment::ComApartment() = default;
ComApartment::~ComApartment() = default;

std::unique_ptr<QGuiApplication> createApplication(int& argc, char** argv) {
    auto application = makeApplication(argc, argv);
    // The installed desktop entry's id: the desktop matches the window to its menu entry and icon.
    const QString id = QString::fromLatin1(applicationId);
    QGuiApplication::setDesktopFileName(id);
    // The installed theme's icon where there is one (a build run from its folder has none).
    QGuiApplication::setWindowIcon(QIcon::fromTheme(
        id, QIcon(QStringLiteral(":/Corvane/Ui/assets/icons/corvane_foreground.png"))));
    return application;
}

QStringList commandLineArguments() {
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return arguments;
}

void integrateWindow(QWindow&) {}

} // namespace corvane::host
