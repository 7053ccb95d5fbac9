/*
 * Runs a callable and returns the what() text of a std::exception; other exceptions pass through.
 */
#include "tests/support/run_task.h"

namespace corvane::test {

QString failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace corvane::test
