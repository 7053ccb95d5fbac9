/*
 * Holds the program's own thread pool, created on first use.
 */
#include "common/background.h"

namespace corvane {

namespace {

Q_GLOBAL_STATIC(QThreadPool, pool)

} // namespace

QThreadPool* backgroundPool() {
    return pool();
}

} // namespace corvane
