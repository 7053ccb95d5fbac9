#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Corvane need.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config clang-format ccache
  # libraries
  qt6-base-dev qt6-websockets-dev qcoro-qt6-dev libsodium-dev nlohmann-json3-dev
  libsqlitecpp-dev libsqlite3-dev qtkeychain-qt6-dev libsecret-1-0 libbenchmark-dev
  libavahi-client-dev libqrencode-dev
  # the desktop application: Qt Quick, its QML modules, the icon font and a font for the text
  qt6-declarative-dev qml6-module-qtquick qml6-module-qtqml qml6-module-qtqml-models
  qml6-module-qtqml-workerscript qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
  qml6-module-qttest qt6-qpa-plugins fonts-material-design-icons-iconfont fonts-dejavu-core
  # the file dialog drawn in QML where the platform has no native one needs its folder model
  qml6-module-qt-labs-folderlistmodel
  # the desktop's own file dialog through the desktop portal, where one runs
  qt6-xdgdesktopportal-platformtheme
  # picture formats beyond PNG, JPEG and GIF for attachments (WebP among them)
  qt6-image-formats-plugins
  # a virtual display for running the desktop application where there is none (benchmarks)
  xvfb xauth
  # secret service for the keychain tests, run headless under a private session bus
  dbus dbus-daemon gnome-keyring
  # LAN tests: network namespaces, and a DNS-SD daemon that the tests start inside one
  iproute2 avahi-daemon
  # compile check of the Windows-only code
  g++-mingw-w64-x86-64-posix
  # the manual pages, made from the programs' --help, and the install test's validators
  help2man desktop-file-utils appstream
)
# Fuzz campaigns (scripts/fuzz.sh) only: clang and libFuzzer.
if [ -n "${CORVANE_FUZZ_SETUP:-}" ]; then
  packages+=(clang-15 libfuzzer-15-dev)
fi
# The Debian package (scripts/package.sh) only: its library dependencies and its checker.
if [ -n "${CORVANE_PACKAGE_SETUP:-}" ]; then
  packages+=(dpkg-dev lintian)
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  # Installing avahi-daemon must not start it here: the tests run their own inside a network
  # namespace, and one in the machine's own namespace would announce on the real network.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    trap '$sudo rm -f "$policy"' EXIT
  fi
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
