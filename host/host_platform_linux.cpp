#include "host/host_platform.h"
#include "platform/file_dialogs/portal_file_chooser.h"

#include <QCoreApplication>
#include <QGuiApplication>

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

} // namespace

void attachConsole() {}

ComApartment::ComApartment() = default;
ComApartment::~ComApartment() = default;

std::unique_ptr<QGuiApplication> createApplication(int& argc, char** argv) {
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

QStringList commandLineArguments() {
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return arguments;
}

void integrateWindow(QWindow&) {}

} // namespace corvane::host
