#!/usr/bin/env bash
# Runs fuzz campaigns: each target in turn for SECONDS (default 60), starting from its corpus
# and regressions, keeping what it finds new in tests/fuzz/corpus/<target>/. A crash, a hang
# over 1 s or a leak stops that target; libFuzzer writes the input to tests/fuzz/findings/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true

CORVANE_FUZZ_SETUP=1 bash scripts/setup.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-15 -DCMAKE_CXX_COMPILER=clang++-15 -DCORVANE_FUZZ=ON \
  -DCORVANE_BUILD_BENCH=OFF -DCORVANE_WINDOWS_CHECKS=OFF >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # Every target that tests/fuzz/CMakeLists.txt lists.
  mapfile -t targets < <(sed -n '/^set(fuzz_targets/,/^)/p' tests/fuzz/CMakeLists.txt |
                         grep -v '^set\|^)\|^ *#' | tr -d ' ')
fi
cmake --build build-fuzz --target "${targets[@]/#/corvane_fuzz_}"

mkdir -p tests/fuzz/findings
for target in "${targets[@]}"; do
  corpus=tests/fuzz/corpus/$target
  mkdir -p "$corpus"
  seeds=("$corpus")
  [ -d "tests/fuzz/regressions/$target" ] && seeds+=("tests/fuzz/regressions/$target")
  echo "== $target: $seconds s"
  # New inputs go to the first folder only: the corpus, never the regressions.
  "build-fuzz/bin/corvane_fuzz_$target" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
    -max_len=65536 -artifact_prefix="tests/fuzz/findings/$target-" -print_final_stats=1 \
    "${seeds[@]}" 2>&1 | grep -E '^#[0-9]+.*(DONE|pulse)|^(stat::|SUMMARY|==[0-9]+==ERROR)|Fuzz invariant|artifact' || true
  # Keep only the inputs that add coverage, so the corpus (and its replay in CI) stays small.
  merged=$(mktemp -d)
  "build-fuzz/bin/corvane_fuzz_$target" -merge=1 "$merged" "$corpus" >/dev/null 2>&1
  rm -rf "$corpus" && mv "$merged" "$corpus" && chmod 755 "$corpus"
  echo "$target: $(ls "$corpus" | wc -l) inputs in the corpus"
done
