#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace corvane::fuzz {

using Bytes = std::span<const std::uint8_t>;
using Seeds = std::vector<QByteArray>;

// A broken invariant: prints `what` and aborts, so that libFuzzer keeps the input and the
// replay test fails on it.
[[noreturn]] void fail(std::string_view what);

inline void check(bool holds, std::string_view what) {
    if (!holds)
        fail(what);
}

} // namespace corvane::fuzz

// Defines one target: a function of the input bytes that must return normally for every input.
// Readers refuse bad input by throwing, which the target catches; anything else (a crash, a
// sanitizer report, a failed check) is a finding. The libFuzzer build gives each target a
// program of its own (libfuzzer_entry.cpp); the replay program holds them all.
#define CORVANE_FUZZ_TARGET(name)                                                                  \
    namespace corvane::fuzz {                                                                      \
    void run_##name(Bytes data);                                                                   \
    }                                                                                              \
    void corvane::fuzz::run_##name(corvane::fuzz::Bytes data)

// The target's seeds: real inputs made by the product's own writers, which
// `corvane_fuzz_replay --write-seeds` stores in corpus/<name>/.
#define CORVANE_FUZZ_SEEDS(name)                                                                   \
    namespace corvane::fuzz {                                                                      \
    Seeds seeds_##name();                                                                          \
    }                                                                                              \
    corvane::fuzz::Seeds corvane::fuzz::seeds_##name()
