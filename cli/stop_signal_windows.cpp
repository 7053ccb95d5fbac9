#include "cli/stop_signal.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QObject>

#include <atomic>
#include <windows.h>

namespace corvane::cli {

namespace {

// Emits `stopRequested` on the Qt loop; the console handler runs on a thread of its own.
class StopRelay : public QObject {
    Q_OBJECT
signals:
    void stopRequested();
};

std::atomic<bool> requested = false;
StopRelay* relay = nullptr;

BOOL WINAPI onConsoleEvent(DWORD) {
    requested = true;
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

void watchStopSignals() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

QCoro::Task<void> waitForStopSignal() {
    if (requested)
        co_return;
    StopRelay stop;
    relay = &stop;
    co_await qCoro(&stop, &StopRelay::stopRequested);
    relay = nullptr;
}

} // namespace corvane::cli

#include "stop_signal_windows.moc"
