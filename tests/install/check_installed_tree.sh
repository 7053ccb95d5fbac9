#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop and a package manager read
# there: both programs run from it, the desktop entry and the metainfo pass their validators, the
# entry's program and icon are installed, every icon has its size, and the manual pages describe
# the programs' commands.
#   check_installed_tree.sh BUILD_DIR ROOT VERSION APP_ID
set -euo pipefail
build=$1 root=$2 version=$3 id=$4

rm -rf "$root"
cmake --install "$build" --prefix "$root/usr" >/dev/null
usr=$root/usr

fail() { echo "FAIL: $*" >&2; exit 1; }

for program in corvane corvane-cli; do
  [ -x "$usr/bin/$program" ] || fail "$program is not installed"
  [ "$("$usr/bin/$program" --version)" = "$program $version" ] || fail "$program --version"
done

desktop=$usr/share/applications/$id.desktop
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml"
grep -qx "Exec=corvane" "$desktop" || fail "the entry does not start corvane"
grep -qx "Icon=$id" "$desktop" || fail "the entry's icon is not $id"
grep -q "version=\"$version\"" "$usr/share/metainfo/$id.metainfo.xml" || fail "metainfo release"

# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3*256+$4 "x" $7*256+$8}'; }
for size in 16 24 32 48 64 128 256 512; do
  icon=$usr/share/icons/hicolor/${size}x$size/apps/$id.png
  [ -f "$icon" ] || fail "no $size px icon"
  [ "$(png_size "$icon")" = "${size}x$size" ] || fail "the $size px icon is $(png_size "$icon")"
done
[ -f "$usr/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"

zgrep -q "backup create" "$usr/share/man/man1/corvane-cli.1.gz" || fail "corvane-cli's manual"
zgrep -q "gallery" "$usr/share/man/man1/corvane.1.gz" || fail "corvane's manual"
[ -f "$usr/share/doc/corvane/copyright" ] || fail "no copyright file"
echo "installed tree is complete"
