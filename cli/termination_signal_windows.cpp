/*
 * Turns console control events into received() on the event loop. The constructor stores the
 * object in an atomic pointer and registers a handler; the handler finds the object there and
 * queues the emission.
 */
#include "cli/termination_signal.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <windows.h>

namespace corvane::cli {

namespace {

class WindowsTerminationSignal;
std::atomic<WindowsTerminationSignal*> current = nullptr;

class WindowsTerminationSignal final : public TerminationSignal {
public:
    WindowsTerminationSignal() {
        // Set before the handler is registered, so that the first event already finds its target.
        current = this;
        SetConsoleCtrlHandler(&WindowsTerminationSignal::onControl, TRUE);
    }
    ~WindowsTerminationSignal() override {
        SetConsoleCtrlHandler(&WindowsTerminationSignal::onControl, FALSE);
        current = nullptr;
    }

private:
    // Runs on a thread of the system's: hand the event to the object's thread.
    static BOOL WINAPI onControl(DWORD) {
        WindowsTerminationSignal* target = current;
        // FALSE hands the event to the next handler, in the end the system's default.
        if (!target)
            return FALSE;
        QMetaObject::invokeMethod(
            target, [target] { emit target->received(); }, Qt::QueuedConnection);
        return TRUE;
    }
};

} // namespace

std::unique_ptr<TerminationSignal> createTerminationSignal() {
    return std::make_unique<WindowsTerminationSignal>();
}

} // namespace corvane::cli
