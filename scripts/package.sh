#!/usr/bin/env bash
# Builds the release packages into dist/:
#   Linux    dist/clerivo_<version>_amd64.deb, for Debian 12
#   Windows  (to come: the zip and the MSI)
# The version is the one set by project() in CMakeLists.txt.
#   bash scripts/package.sh               every package this machine can make
#   bash scripts/package.sh --linux-only  the Debian package alone
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
dist=$repo/dist
linux_only=false
[ "${1:-}" = "--linux-only" ] && linux_only=true

# --- Linux: the Debian package -----------------------------------------------------------
package_linux() {
    local build=$repo/build-package
    bash "$repo/tools/install-deps.sh" dpkg-dev librsvg2-bin
    # Release build with Debian's hardening flags; no sanitizers, no tests.
    local flags
    flags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    flags=${flags//-ffile-prefix-map=$repo=./}
    cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCLERIVO_TESTS=OFF -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS) -Wl,-z,now" > /dev/null
    nice -n 10 cmake --build "$build" -j2 --target Clerivo
    local version
    version=$(cat "$build/version.txt")
    mkdir -p "$dist"
    bash "$repo/packaging/linux/build-deb.sh" "$build/Clerivo" "$version" "$dist/clerivo_${version}_amd64.deb"
}

# --- Windows: the zip and the MSI ----------------------------------------------------------
package_windows() {
    echo "Windows packages: not made by this script yet"
}

package_linux
if [ "$linux_only" = false ]; then
    package_windows
fi
