#!/usr/bin/env bash
# LAN sync end to end, two processes over loopback: a peer holding REVISIONS revisions and
# ATTACHMENTS x ATTACHMENT_MB of attachments in one vault serves; an empty device runs
# `sync peer` against it. Prints time and peak memory (max RSS) of both processes, then a
# second run with nothing new: its time and the bytes sent each way.
# SERVER_FLAGS / CLIENT_FLAGS are added to `serve` / `sync peer`: "--first-version" plays a
# first-version device on that side. GREEDY=1 runs instead one first-version client that asks
# for every attachment at once and reads the answer without keeping it (greedy_client.py):
# the server's peak while it streams that answer.
set -euo pipefail
server_flags=${SERVER_FLAGS:-}
client_flags=${CLIENT_FLAGS:-}

revisions=${REVISIONS:-10000}
attachments=${ATTACHMENTS:-10}
attachment_mb=${ATTACHMENT_MB:-10}

root="$(cd "$(dirname "$0")/../.." && pwd)"
# CORVANE_BUILD=dir uses the two programs of an existing build as they are.
build="${CORVANE_BUILD:-$root/build-bench}"
if [ -z "${CORVANE_BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target corvane-cli corvane_bench_make_peer >/dev/null
fi
cli="$build/bin/corvane-cli"

work="$(mktemp -d)"
trap 'for job in $(jobs -p); do kill $(pgrep -P "$job") "$job" 2>/dev/null || true; done; rm -rf "$work"' EXIT
phrase="abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"
mkdir "$work/peer" "$work/empty"
echo "$phrase" | "$cli" --home "$work/peer" identity restore >/dev/null
echo "$phrase" | "$cli" --home "$work/empty" identity restore >/dev/null
vault=$("$cli" --home "$work/peer" vault create Bench)
# A side that plays a first-version device syncs only once allowed, and (being this program
# underneath) allows the other side too.
device_id() { "$cli" --home "$1" device show | cut -f1; }
if [ -n "$server_flags$client_flags" ]; then
  "$cli" --home "$work/empty" devices allow "$(device_id "$work/peer")"
  "$cli" --home "$work/peer" devices allow "$(device_id "$work/empty")"
fi
if [ -n "${GREEDY:-}" ]; then "$cli" --home "$work/peer" devices allow greedy-peer; fi
largest=$("$build/bin/corvane_bench_make_peer" "$work/peer" "$vault" "$revisions" "$attachments" "$attachment_mb")

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
port=$(free_port)

/usr/bin/time -v -o "$work/serve.time" "$cli" --home "$work/peer" serve --bind 127.0.0.1 --port "$port" $server_flags >"$work/serve.out" 2>&1 &
serve_pid=$!
until grep -q Serving "$work/serve.out"; do sleep 0.1; done

seconds() { awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$1"; }
rss_mb() { awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$1"; }

if [ -n "${GREEDY:-}" ]; then
  owner=$("$cli" --home "$work/peer" identity show)
  start=$(date +%s.%N)
  answer=$(/usr/bin/python3 "$root/bench/lan_sync/greedy_client.py" "$port" "$owner")
  end=$(date +%s.%N)
  kill -TERM "$(pgrep -P "$serve_pid")"; wait "$serve_pid"
  echo "Data: $revisions revisions, $attachments x $attachment_mb MB attachments"
  printf 'First-version client asking for every attachment at once: %s in %.1f s\n' "$answer" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
  echo "  serve: max RSS $(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$work/serve.time") MB"
  exit 0
fi

/usr/bin/time -v -o "$work/first.time" "$cli" --home "$work/empty" sync peer $client_flags "127.0.0.1:$port" >"$work/first.out"
/usr/bin/time -v -o "$work/second.time" "$cli" --home "$work/empty" sync peer $client_flags "127.0.0.1:$port" >"$work/second.out"

relay_port=$(free_port)
/usr/bin/python3 "$root/bench/lan_sync/relay.py" "$relay_port" "$port" "$work/bytes" &
relay_pid=$!
sleep 0.5
"$cli" --home "$work/empty" sync peer $client_flags "127.0.0.1:$relay_port" >/dev/null
kill -TERM "$relay_pid"; wait "$relay_pid" || true

# The server's peak covers both runs; it is reached in the first.
# SIGTERM goes to corvane-cli itself; /usr/bin/time then writes its figures and exits.
kill -TERM "$(pgrep -P "$serve_pid")"; wait "$serve_pid"

read -r to_server to_client <"$work/bytes"
largest_mb=$(awk -v b="$largest" 'BEGIN { printf "%.0f", b / 1048576 }')
echo "Server: ${server_flags:-this version}; client: ${client_flags:-this version}"
echo "Data: $revisions revisions, $attachments x $attachment_mb MB attachments; largest message ${largest_mb} MB"
echo "First run (empty device): $(tr '\n\t' ' =' <"$work/first.out")"
printf '  sync peer: %s s, max RSS %s MB (%.1fx the largest message)\n' "$(seconds "$work/first.time")" "$(rss_mb "$work/first.time")" "$(awk -v r="$(rss_mb "$work/first.time")" -v l="$largest_mb" 'BEGIN { print r / l }')"
printf '  serve:     max RSS %s MB (%.1fx the largest message)\n' "$(rss_mb "$work/serve.time")" "$(awk -v r="$(rss_mb "$work/serve.time")" -v l="$largest_mb" 'BEGIN { print r / l }')"
echo "Second run (nothing new): $(tr '\n\t' ' =' <"$work/second.out")"
echo "  sync peer: $(seconds "$work/second.time") s; bytes client->server $to_server, server->client $to_client"
