/*
 * Writes whole lines to one of the two standard streams, under a mutex so that lines from several
 * threads do not mix.
 */
#include "common/console.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace corvane {

namespace {

std::atomic<bool> toStandardError = false;

} // namespace

void sendConsoleToStandardError() {
    toStandardError = true;
}

void consoleLine(const QString& line) {
    static std::mutex mutex;
    const QByteArray bytes = line.toUtf8();
    std::FILE* const stream = toStandardError ? stderr : stdout;
    const std::lock_guard lock(mutex);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fputc('\n', stream);
    // Flushed per line, so it shows at once even through a pipe.
    std::fflush(stream);
}

} // namespace corvane
