/*
 * Joins the Qt side of the program to the Win32 helpers in `windows`, turning Qt windows and
 * strings into handles and back. integrateWindow sets the icon and the title bar once, then leaves
 * a follower behind that repeats the title bar step whenever a matching message arrives. The
 * follower sees messages of the whole application, so it acts only on those addressed to its own
 * window.
 */
#include "host/host_platform.h"
#include "host/windows/com_apartment.h"
#include "host/windows/command_line.h"
#include "host/windows/console.h"
#include "host/windows/title_bar_theme.h"
#include "host/windows/window_icon.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace corvane::host {

namespace {

HWND__* nativeWindowOf(QWindow& window) {
    return reinterpret_cast<HWND__*>(window.winId());
}

// Keeps the window's title bar with the app mode: the window manager announces a change of
// colourisation, the system one of the app mode. Removed from the application with the window.
class TitleBarThemeFollower final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit TitleBarThemeFollower(QWindow& window)
        : QObject(&window)
        , m_window(&window) {
        qGuiApp->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        // The event type is tested before the helpers run, because they cast `message` to a MSG
        // without a check of their own.
        if (eventType != "windows_generic_MSG" || !m_window ||
            !windows::isTitleBarThemeMessage(message))
            return false;
        if (windows::windowOfMessage(message) == nativeWindowOf(*m_window))
            windows::applyTitleBarTheme(nativeWindowOf(*m_window));
        // False passes the message on to Qt; true would swallow it.
        return false;
    }

private:
    QPointer<QWindow> m_window;
};

} // namespace

void attachConsole() {
    windows::attachConsole();
}

ComApartment::ComApartment()
    : m_initialized(windows::enterSingleThreadedApartment()) {}

// A failed entry is not balanced, since CoUninitialize would then undo an entry made elsewhere on
// the thread.
ComApartment::~ComApartment() {
    if (m_initialized)
        windows::leaveComApartment();
}

std::unique_ptr<QGuiApplication> createApplication(int& argc, char** argv) {
    return std::make_unique<QGuiApplication>(argc, argv);
}

QStringList commandLineArguments() {
    QStringList arguments;
    for (const std::string& argument : windows::commandLineArguments())
        arguments << QString::fromStdString(argument);
    return arguments;
}

void integrateWindow(QWindow& window) {
    // winId() creates the native window when there is none yet, so this works before the window is
    // shown.
    HWND__* handle = nativeWindowOf(window);
    windows::applyProgramIcon(handle);
    windows::applyTitleBarTheme(handle);
    // The window owns the follower as its QObject child and deletes it.
    new TitleBarThemeFollower(window);
}

} // namespace corvane::host
