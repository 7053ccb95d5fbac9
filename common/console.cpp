#include "common/console.h"

#include <cstdio>
#include <mutex>

namespace corvane {

void consoleLine(const QString& line) {
    static std::mutex mutex;
    const QByteArray bytes = line.toUtf8();
    const std::lock_guard lock(mutex);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace corvane
