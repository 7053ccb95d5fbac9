#include "cli/stop_signal.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QObject>

#include <windows.h>

namespace corvane::cli {

namespace {

// Emits `stopRequested` on the Qt loop; the console handler runs on a thread of its own.
class StopRelay : public QObject {
    Q_OBJECT
signals:
    void stopRequested();
};

StopRelay* relay = nullptr;

BOOL WINAPI onConsoleEvent(DWORD) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (relay)
                emit relay->stopRequested();
        },
        Qt::QueuedConnection);
    return TRUE;
}

} // namespace

QCoro::Task<void> waitForStopSignal() {
    StopRelay stop;
    relay = &stop;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    co_await qCoro(&stop, &StopRelay::stopRequested);
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    relay = nullptr;
}

} // namespace corvane::cli

#include "stop_signal_windows.moc"
