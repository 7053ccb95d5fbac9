#pragma once

#include "common/errors.h"

#include <QtGlobal>

#include <atomic>
#include <functional>

namespace corvane {

// What a long transfer (backup, restore, export) shares with whoever started it: a cancel
// request, read between steps from any thread, and progress in bytes.
class TransferControl {
public:
    // Called on the thread that awaits the transfer; `total` is an estimate and may grow.
    std::function<void(qint64 done, qint64 total)> onProgress;

    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    // CancelledError once cancel() was called.
    void checkCancelled() const {
        if (isCancelled())
            throw CancelledError();
    }
    void report(qint64 done, qint64 total) const {
        if (onProgress)
            onProgress(done, total);
    }

private:
    std::atomic<bool> m_cancelled = false;
};

} // namespace corvane
