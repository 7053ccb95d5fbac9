#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts the desktop application with the given
# arguments. Without a display it says so and names the command-line tool instead.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build build --target corvane corvane-cli >&2
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: the desktop application needs one (or run it under xvfb-run)." >&2
  echo "The command-line tool works without one: build/bin/corvane-cli --help" >&2
  exit 1
fi
exec build/bin/corvane "$@"
