/*
 * Backs the fuzz checks: reports on stderr, then aborts.
 */
#include "tests/fuzz/fuzz_target.h"

#include <cstdio>
#include <cstdlib>

namespace corvane::fuzz {

void fail(std::string_view what) {
    // A string_view need not be null-terminated, hence the explicit length.
    std::fprintf(stderr, "Fuzz invariant broken: %.*s\n", int(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace corvane::fuzz
