#!/usr/bin/env bash
# Start-up time, idle memory and the event loop's longest stall during a restore of the desktop
# program, in Release, under Xvfb with the software renderer. Runs in a network namespace of its
# own (loopback only), so the LAN services start as in the product and nothing leaves the
# machine. Needs root (ip netns). Usage: bench/desktop/run.sh [RUNS]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
# CORVANE_BENCH_BUILD=DIR measures the programs of an existing build instead.
build="${CORVANE_BENCH_BUILD:-$root/build-bench}"
runs="${1:-5}"

if [ -z "${CORVANE_BENCH_BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target corvane_bench_desktop corvane-cli >/dev/null
bench="$build/bin/corvane_bench_desktop"
cli="$build/bin/corvane-cli"

work="$(mktemp -d)"
ns="corvane-bench-desktop-$$"
cleanup() { ip netns del "$ns" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
ip netns add "$ns"
ip -n "$ns" link set lo up

phrase="legal winner thank year wave sausage worth useful legal winner thank yellow"
mkdir -p "$work/identity" "$work/empty"
echo "$phrase" | "$cli" --home "$work/identity" identity restore >/dev/null
for i in $(seq 1 20); do "$cli" --home "$work/identity" vault create "Vault $i" >/dev/null; done

# One X server inside the namespace (X's abstract socket belongs to the network namespace),
# started before the clock of any run.
ip netns exec "$ns" Xvfb :71 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; cleanup' EXIT
sleep 1

in_ns() {
  ip netns exec "$ns" env DISPLAY=:71 QT_QUICK_BACKEND=software "$@"
}

echo "== start to first frame (workspace with 20 vaults), $runs runs"
for _ in $(seq "$runs"); do in_ns "$bench" first-frame "$work/identity" "$(date +%s%N)"; done
echo "== start to first frame (welcome screen, no identity), $runs runs"
for _ in $(seq "$runs"); do
  rm -rf "$work/empty" && mkdir -p "$work/empty"
  in_ns "$bench" first-frame "$work/empty" "$(date +%s%N)"
done
echo "== idle"
in_ns "$bench" idle "$work/identity" 10
echo "== restore"
for _ in $(seq 3); do
  rm -rf "$work/empty" && mkdir -p "$work/empty"
  # shellcheck disable=SC2086
  in_ns "$bench" restore "$work/empty" $phrase
done
