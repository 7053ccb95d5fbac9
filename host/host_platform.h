#pragma once

#include <QStringList>

#include <memory>

class QGuiApplication;
class QWindow;

namespace corvane::host {

// What the desktop program does differently per system; one file per system.

// Started from a console, the program writes to it: Windows attaches to the parent's console
// (or opens one under a debugger) and reopens the standard streams; elsewhere nothing.
void attachConsole();

// COM as a single-threaded apartment on the main thread (Windows), for the object's lifetime.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_initialized = false;
};

// The application object, with the system's own file dialogs. Windows: Qt's theme shows them
// already. Linux: the desktop portal's, through Qt's "xdgdesktopportal" platform theme, which
// Qt 6.4 loads unasked only inside Flatpak or Snap: asked for while a portal with a file chooser
// runs, unless the user chose a theme (QT_QPA_PLATFORMTHEME) or the window is drawn off screen.
std::unique_ptr<QGuiApplication> createApplication(int& argc, char** argv);

// The command-line arguments after the program path.
QStringList commandLineArguments();

// Window integration once the window exists: Windows keeps the title bar's light or dark
// mode with the system's app mode.
void integrateWindow(QWindow& window);

} // namespace corvane::host
