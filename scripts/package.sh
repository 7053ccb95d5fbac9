#!/usr/bin/env bash
# Builds a Release tree and makes the Debian package corvane_<version>_amd64.deb with CPack,
# checks it with lintian, then unpacks it into a scratch root and starts both programs from there
# (the window off screen, drawing the gallery). The package lands in the repository's root.
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

CORVANE_PACKAGE_SETUP=1 bash scripts/setup.sh
# Debian's own compiler and linker hardening (stack protector, fortified functions, full RELRO
# with immediate binding, PIE), which CMake takes from the environment on a first configure.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# No debug information: the package is stripped, and it makes every compile slower.
export CXXFLAGS="${CXXFLAGS/-g /} $CPPFLAGS"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=OFF -DCORVANE_WINDOWS_CHECKS=OFF >/dev/null
cmake --build build-release
(cd build-release && cpack -G DEB >/dev/null)
package=$(ls -t build-release/corvane_*_amd64.deb | head -n1)
cp "$package" .
package=$(basename "$package")
echo "== $package"
dpkg-deb --field "$package" Package Version Depends Recommends

# Errors and warnings fail; the informational tags are shown.
lintian --fail-on error,warning --info "$package"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$package" "$root"
"$root/usr/bin/corvane-cli" --help >/dev/null
"$root/usr/bin/corvane-cli" --version
QT_QPA_PLATFORM=offscreen "$root/usr/bin/corvane" --gallery "$root/gallery" >/dev/null 2>&1
count=$(find "$root/gallery" -name '*.png' | wc -l)
[ "$count" -gt 0 ] || { echo "the unpacked program drew no screen" >&2; exit 1; }
echo "the unpacked programs run: $count screens drawn"
