#!/usr/bin/env bash
# Configures a build tree of the program as the Debian package ships it: a release build
# against Debian's own Qt 6 (so that Debian's security updates to Qt reach it), with Debian's
# hardening flags.
#   configure-release.sh PRESET [CMAKE_OPTION...]
# PRESET is one of CMakePresets.json's: release (build-release/, which the benchmark uses) or
# package (build-package/, without the tests, which the Debian package is made from).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:?usage: configure-release.sh release|package [CMAKE_OPTION...]}
build=$repo/build-$preset  # the preset's binaryDir
bash "$repo/tools/install-deps.sh" dpkg-dev
flags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
flags=${flags//-ffile-prefix-map=$repo=./}
# A tree configured against another Qt (an older static build) keeps finding that one.
qt=/usr/lib/x86_64-linux-gnu/cmake/Qt6
[ -e "$build/CMakeCache.txt" ] && ! grep -qsFx "Qt6_DIR:PATH=$qt" "$build/CMakeCache.txt" && rm -rf "$build"
source "$repo/scripts/compiler-cache.sh"
cmake --preset "$preset" -S "$repo" "${compiler_cache[@]}" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS) -Wl,-z,now" "${@:2}" > /dev/null
