#!/usr/bin/env bash
# Installs what is missing, builds everything into build/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
source scripts/compiler_cache.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WARNINGS_AS_ERRORS=ON \
  "${compiler_cache[@]}"
cmake --build build
cd build
# Two at a time; the tests that make namespaces of their own run alone (RUN_SERIAL).
ctest --output-on-failure --timeout 300 -j2
