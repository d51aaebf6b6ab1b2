#!/usr/bin/env bash
# Cross-builds the Windows program with mingw-w64 into build-win/: Clerivo.exe, with Qt,
# SDL2_mixer, pixman and the Win32 layer linked in statically and its manifest, icon and
# version as resources, and (unless targets are named) the tests that run under Wine.
#   bash scripts/build-windows.sh [--test-build] HOST_BUILD [TARGET...]
# With --test-build, into build-win-test/ instead (the preset windows-cross-test): the program
# restarts at the test build's lower nesting limit, for the tests under Wine; the packages are
# made from build-win/ alone.
# HOST_BUILD is a configured Linux build directory of this source: its embed tool
# (embed_base64), built there when needed, turns the assets into code. The
# third-party libraries come from scripts/build-mingw-deps.sh, which builds them once into a
# cache outside the repository (about 13 minutes on a fresh two-core machine, mostly Qt),
# shows its progress and says where the cache is.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
preset=windows-cross build=$repo/build-win
if [ "${1:-}" = "--test-build" ]; then
    preset=windows-cross-test build=$repo/build-win-test
    shift
fi
host=$(cd "${1:?usage: build-windows.sh [--test-build] HOST_BUILD [TARGET...]}" && pwd)
shift

bash "$repo/tools/install-deps.sh" g++-mingw-w64-x86-64-posix
prefix=$(bash "$repo/scripts/build-mingw-deps.sh" | tail -n 1)
# The preset windows-cross takes the libraries (and their pkg-config files, never the host's)
# from here.
export CLERIVO_MINGW_PREFIX=$prefix

# A build directory made with other libraries starts afresh: CMake keeps the toolchain file
# and every library path found at the first configure.
toolchain=$prefix/lib/cmake/Qt6/qt.toolchain.cmake
# (CMake stores the file with the type it was given as, FILEPATH or UNINITIALIZED.)
cached=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [ -e "$build/CMakeCache.txt" ] && [ "$cached" != "$toolchain" ]; then
    rm -rf "$build"
fi
# Any Linux build's embed tool gives the same code: keep the one this directory was made
# with, so that the assets are not embedded and the program linked again for nothing.
embed=$(sed -n 's/^CLERIVO_EMBED_TOOL:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [ -z "$embed" ] || [ ! -x "$embed" ]; then
    nice -n 10 cmake --build "$host" --target embed_base64 > /dev/null
    embed=$host/embed_base64
fi
source "$repo/scripts/compiler-cache.sh"
cd "$repo"
cmake --preset "$preset" "${compiler_cache[@]}" -DCLERIVO_EMBED_TOOL="$embed" > /dev/null  # $build
targets=()
for target in "$@"; do targets+=(--target "$target"); done
nice -n 10 cmake --build --preset "$preset" -j"$(nproc)" "${targets[@]}"
echo "build-windows: $build/Clerivo.exe"
