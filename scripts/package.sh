#!/usr/bin/env bash
# Builds the release packages into dist/:
#   Linux    dist/clerivo_<version>_amd64.deb, for Debian 12
#   Windows  dist/Clerivo-<version>-windows-x64.zip and dist/Clerivo-<version>-windows-x64.msi,
#            cross-built with mingw-w64 (scripts/build-windows.sh; the first run on a machine
#            also builds the third-party libraries, about 13 minutes on two cores)
# The version is the one set by project() in CMakeLists.txt.
#   bash scripts/package.sh                 every package
#   bash scripts/package.sh --linux-only    the Debian package alone
#   bash scripts/package.sh --windows-only  the Windows packages alone
# With CLERIVO_SIGN_PFX and CLERIVO_SIGN_PASSWORD in the environment (a PKCS#12 certificate
# and its password) Clerivo.exe and the MSI are signed with Authenticode (docs/PACKAGING.md).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
dist=$repo/dist
linux_build=$repo/build-package
what=${1:-all}

# The release build for Linux, against Debian's Qt with Debian's hardening flags; no
# sanitizers, no tests. The Windows build takes its embed tool from it.
configure_linux() {
    bash "$repo/tools/install-deps.sh" librsvg2-bin
    bash "$repo/scripts/configure-release.sh" package  # build-package/
}

# --- Linux: the Debian package -----------------------------------------------------------
# The install rules of packaging/linux/CMakeLists.txt, packed by CPack's DEB generator. One
# date for the changelog, the metainfo's release, the manual page and every time in the
# package (CPack sets them all to SOURCE_DATE_EPOCH): the last commit's, so that the same
# commit gives the same package.
package_linux() {
    SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct 2>/dev/null || date +%s)}
    export SOURCE_DATE_EPOCH
    (cd "$repo" && nice -n 10 cmake --build --preset package -j"$(nproc)" && cpack --preset package > /dev/null)
    local version
    version=$(cat "$linux_build/version.txt")
    mkdir -p "$dist"
    cp "$linux_build/clerivo_${version}_amd64.deb" "$dist/"
    echo "$dist/clerivo_${version}_amd64.deb"
}

# --- Windows: the zip and the MSI ----------------------------------------------------------
package_windows() {
    bash "$repo/tools/install-deps.sh" wixl msitools zip osslsigncode
    bash "$repo/scripts/build-windows.sh" "$linux_build" Clerivo
    local version
    version=$(cat "$repo/build-win/version.txt")
    # Signed with CLERIVO_SIGN_PFX and CLERIVO_SIGN_PASSWORD when they are set (build-packages.sh).
    bash "$repo/packaging/windows/build-packages.sh" "$repo/build-win/Clerivo.exe" "$version" \
        "$(bash "$repo/scripts/build-mingw-deps.sh" --print-prefix)" "$dist" \
        "$(cat "$repo/build-win/app-user-model-id.txt")"
}

configure_linux
case $what in
    all) package_linux; package_windows ;;
    --linux-only) package_linux ;;
    --windows-only) package_windows ;;
    *) echo "usage: package.sh [--linux-only | --windows-only]" >&2; exit 2 ;;
esac
