#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs the command-line tool with the given
# arguments (its help when there are none).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build build --target corvane-cli >&2
if [ $# -eq 0 ]; then set -- --help; fi
exec build/bin/corvane-cli "$@"
