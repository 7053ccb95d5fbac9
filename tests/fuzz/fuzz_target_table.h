#pragma once

#include "tests/fuzz/fuzz_target.h"

#include <string_view>

namespace corvane::fuzz {

struct Target {
    void (*run)(Bytes data) = nullptr;
    Seeds (*seeds)() = nullptr;
};

// The target of that name (as in tests/fuzz/CMakeLists.txt); one without `run` when none is.
Target findTarget(std::string_view name);

} // namespace corvane::fuzz
