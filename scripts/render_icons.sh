#!/usr/bin/env bash
# Draws every picture of the logo from its two sources and writes them into the tree, where they
# are kept: the build needs no SVG renderer. Run it after changing assets/icons/corvane*.svg.
#   assets/icons/corvane.svg        the mark, for 48 px and up
#   assets/icons/corvane-small.svg  the same with heavier lines, for 16 to 32 px
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
command -v rsvg-convert >/dev/null && command -v icotool >/dev/null ||
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends librsvg2-bin icoutils

icons=assets/icons
draw() { # SIZE OUT
  local source=$icons/corvane.svg
  [ "$1" -le 32 ] && source=$icons/corvane-small.svg
  rsvg-convert -w "$1" -h "$1" "$source" -o "$2"
}

# The Linux icon theme's sizes (installed under hicolor); 512 is the one the screens show, at up
# to 192 logical pixels on a 2x display.
mkdir -p $icons/png
for size in 16 24 32 48 64 128 256; do
  draw $size $icons/png/corvane-$size.png
done
draw 512 $icons/corvane_foreground.png
# Windows: the classic sizes, 256 stored as PNG as the format allows.
icotool -c -o host/windows/corvane.ico $icons/png/corvane-{16,24,32,48,64,128}.png \
  -r $icons/png/corvane-256.png
