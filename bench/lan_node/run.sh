#!/usr/bin/env bash
# Two nodes (`corvane-cli serve`) of one owner, each in a network namespace made here and joined
# by a bridge of its own (needs root; nothing reaches a real network):
#  (a) from a card saved on A (`card add` has returned; then `notify` on A) to the card being
#      readable on B (`card show` succeeds), over SAVES saves (default 20): median and range;
#  (b) the idle cost of both nodes over IDLE_SECONDS (first argument, default 600): CPU time
#      (utime + stime) and memory (VmRSS now, VmHWM peak).
# CORVANE_CLI picks the tool; without it a Release build goes to build-bench.
set -euo pipefail

idle_seconds=${1:-600}
saves=${SAVES:-20}

root="$(cd "$(dirname "$0")/../.." && pwd)"
if [[ -n "${CORVANE_CLI:-}" ]]; then
    cli_path="$CORVANE_CLI"
else
    build="$root/build-bench"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j2 --target corvane-cli >/dev/null
    cli_path="$build/bin/corvane-cli"
fi

prefix="cvbench$$"
work="$(mktemp -d)"
node_pids=()
cleanup() {
    # `ip netns exec` has become corvane-cli: these are the nodes themselves.
    for pid in "${node_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${node_pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
    done
    for ns in "$prefix-0" "$prefix-1" "$prefix-hub"; do ip netns delete "$ns" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$prefix-hub"
ip -n "$prefix-hub" link add br0 type bridge mcast_snooping 0
ip -n "$prefix-hub" link set br0 up
for i in 0 1; do
    ns="$prefix-$i"
    ip netns add "$ns"
    ip -n "$prefix-hub" link add "p$i" type veth peer name eth0 netns "$ns"
    ip -n "$prefix-hub" link set "p$i" master br0 up
    ip -n "$ns" link set lo up multicast on
    ip -n "$ns" addr add "10.231.0.$((i + 1))/24" dev eth0
    ip -n "$ns" link set eth0 up multicast on
    ip -n "$ns" route add default dev eth0
done

# Device i's tool inside its namespace, with no system bus: nothing reaches the machine's
# DNS-SD daemon. `ip netns exec` and `env` exec, so a node's pid is corvane-cli's own.
on() {
    local i=$1
    shift
    node_command=(ip netns exec "$prefix-$i" env DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent
        "$cli_path" --home "$work/home$i" "$@")
}
cli() {
    on "$@"
    "${node_command[@]}"
}

phrase="abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"
for i in 0 1; do
    mkdir "$work/home$i"
    echo "$phrase" | cli "$i" identity restore >/dev/null
done
vault=$(cli 0 vault create Bench)

for i in 0 1; do
    on "$i" serve
    "${node_command[@]}" >"$work/node$i.log" 2>&1 &
    node_pids+=("$!")
done
for i in 0 1; do
    until grep -q "Serving as" "$work/node$i.log"; do
        kill -0 "${node_pids[$i]}" || { cat "$work/node$i.log"; exit 1; }
        sleep 0.1
    done
done
# B starts with the vault.
cli 1 sync peer 10.231.0.1 >/dev/null

now_ms() { echo $(($(date +%s%N) / 1000000)); }
stored_on_b() {
    [[ -n $(sqlite3 -readonly "$work/home1/corvane.sqlite" \
        "SELECT 1 FROM cards WHERE card_id = '$1' LIMIT 1" 2>/dev/null) ]]
}
: >"$work/stored"
: >"$work/readable"
for n in $(seq "$saves"); do
    # A node takes one notification per device every 2 seconds.
    sleep 2.5
    card=$(echo "Save $n" | cli 0 card add "$vault" | cut -f1)
    start=$(now_ms)
    cli 0 notify >/dev/null 2>&1
    until stored_on_b "$card"; do
        if (($(now_ms) - start > 60000)); then echo "save $n: not on B after 60 s" >&2; exit 1; fi
        sleep 0.01
    done
    echo $(($(now_ms) - start)) >>"$work/stored"
    until cli 1 card show "$vault" "$card" >/dev/null 2>&1; do :; done
    echo $(($(now_ms) - start)) >>"$work/readable"
done
start=$(now_ms)
cli 1 card show "$vault" "$card" >/dev/null
show_ms=$(($(now_ms) - start))

summary() {
    sort -n "$1" | awk -v label="$2" '
        { v[NR] = $1 }
        END {
            median = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "    %s: median %d ms, range %d-%d ms\n", label, median, v[1], v[NR]
        }'
}
echo "(a) card saved on A (\`card add\` returned), then \`notify\` on A; $saves saves:"
summary "$work/stored" "until the card's row is in B's database"
summary "$work/readable" "until \`card show\` on B succeeds  "
echo "    (one \`card show\` run alone takes $show_ms ms here)"

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
status_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
declare -A cpu_before
for i in 0 1; do cpu_before[$i]=$(cpu_ticks "${node_pids[$i]}"); done
sleep "$idle_seconds"
echo "(b) idle nodes over $idle_seconds s (one sync pass every 300 s, nothing changed):"
for i in 0 1; do
    pid=${node_pids[$i]}
    used=$(($(cpu_ticks "$pid") - ${cpu_before[$i]}))
    awk -v name="$([[ $i == 0 ]] && echo A || echo B)" -v t="$used" -v hz="$ticks" -v s="$idle_seconds" \
        -v rss="$(status_kb "$pid" VmRSS)" -v hwm="$(status_kb "$pid" VmHWM)" 'BEGIN {
        printf "    node %s: CPU %.2f s (%.3f%% of one core); RSS %.1f MB now, peak %.1f MB\n",
               name, t / hz, 100 * t / hz / s, rss / 1024, hwm / 1024 }'
done
