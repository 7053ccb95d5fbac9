#!/usr/bin/env bash
# Backup and restore of one home: REVISIONS revisions and ATTACHMENTS x ATTACHMENT_MB of
# attachments in one vault. Prints the time and peak memory (max RSS) of `backup create` and of
# `backup restore` onto a device that only restored the phrase, next to two plain copies of the
# same bytes, each followed by `sync`: `cp` of the database and the attachment folder (which
# copies inside the kernel, `copy_file_range`), and `dd` of every attachment into one file
# (through a program's memory, as a backup must). Each figure is the best of RUNS runs; the page
# cache is warm for all of them alike.
set -euo pipefail

revisions=${REVISIONS:-10000}
attachments=${ATTACHMENTS:-200}
attachment_mb=${ATTACHMENT_MB:-10}
runs=${RUNS:-3}

root="$(cd "$(dirname "$0")/../.." && pwd)"
# CORVANE_BUILD=dir uses the two programs of an existing build as they are.
build="${CORVANE_BUILD:-$root/build-bench}"
if [ -z "${CORVANE_BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target corvane-cli corvane_bench_make_peer >/dev/null
fi
cli="$build/bin/corvane-cli"

work="$(mktemp -d "${BENCH_DIR:-/var/tmp}/corvane-backup-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
phrase="abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"
mkdir "$work/source"
echo "$phrase" | "$cli" --home "$work/source" identity restore >/dev/null
vault=$("$cli" --home "$work/source" vault create Bench)
"$build/bin/corvane_bench_make_peer" "$work/source" "$vault" "$revisions" "$attachments" "$attachment_mb" >/dev/null

seconds() { awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$1"; }
rss_mb() { awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$1"; }
best() { sort -g | head -1; }

copy_times=() dd_times=() backup_times=() restore_times=() backup_rss=() restore_rss=()
for run in $(seq "$runs"); do
  rm -rf "$work/copy" "$work/backup" "$work/restored"
  mkdir "$work/copy" "$work/restored"
  start=$(date +%s.%N)
  cp -r "$work/source/Corvane" "$work/source/corvane.sqlite" "$work/copy/"
  sync
  copy_times+=("$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')")
  rm -rf "$work/copy"
  start=$(date +%s.%N)
  for file in "$work/source/Corvane/attachments/"*.bin; do dd if="$file" bs=16M status=none; done >"$work/copy.bin"
  sync
  dd_times+=("$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')")
  rm -f "$work/copy.bin"

  /usr/bin/time -v -o "$work/create.time" "$cli" --home "$work/source" backup create "$work/backup" >"$work/create.out"
  backup_times+=("$(seconds "$work/create.time")") backup_rss+=("$(rss_mb "$work/create.time")")

  echo "$phrase" | "$cli" --home "$work/restored" identity restore >/dev/null
  /usr/bin/time -v -o "$work/restore.time" "$cli" --home "$work/restored" backup restore "$work/backup" >"$work/restore.out"
  restore_times+=("$(seconds "$work/restore.time")") restore_rss+=("$(rss_mb "$work/restore.time")")
done

echo "Data: $revisions revisions, $attachments x $attachment_mb MB attachments; best of $runs"
cat "$work/create.out" "$work/restore.out"
echo "Backup file: $(du -m "$work/backup" | cut -f1) MB"
printf 'plain copy, cp:  %6.2f s\n' "$(printf '%s\n' "${copy_times[@]}" | best)"
printf 'plain copy, dd:  %6.2f s\n' "$(printf '%s\n' "${dd_times[@]}" | best)"
printf 'backup create:   %6.2f s, max RSS %s MB\n' "$(printf '%s\n' "${backup_times[@]}" | best)" "$(printf '%s\n' "${backup_rss[@]}" | sort -n | tail -1)"
printf 'backup restore:  %6.2f s, max RSS %s MB\n' "$(printf '%s\n' "${restore_times[@]}" | best)" "$(printf '%s\n' "${restore_rss[@]}" | sort -n | tail -1)"
