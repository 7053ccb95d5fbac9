#!/usr/bin/env bash
# Builds the benchmarks in Release into build-bench and runs them. Extra arguments go to the
# benchmark program, e.g. --benchmark_filter=cards/ or --benchmark_format=json.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=OFF
cmake --build "$build" -j2 --target corvane_bench_local_data
"$build/bin/corvane_bench_local_data" "$@"
