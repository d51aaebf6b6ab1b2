#!/usr/bin/env bash
# Installs what is missing, builds Clerivo and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, cross-builds the Windows platform layer and its tests with
# mingw-w64, builds the coordinates file's fuzz target with clang (libFuzzer), makes the
# Debian package (scripts/package.sh), and runs every test: the unit tests, a 20 s fuzz run,
# the X11 adapter tests, the end-to-end tests, the Windows tests under Wine and the package
# checks, on virtual X displays of their own.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build-test
win32=$repo/build-test-win
bash "$repo/tools/install-deps.sh" g++-mingw-w64-x86-64-posix wine wine64 lintian desktop-file-utils appstream \
    clang libclang-rt-14-dev
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCLERIVO_SANITIZE=ON -DCLERIVO_WIN32_BUILD_DIR="$win32" \
    -DCLERIVO_PACKAGE_TESTS=ON > /dev/null
cmake --build "$build" -j"$(nproc)"
cmake -S "$repo" -B "$win32" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCLERIVO_EMBED_TOOL="$build/embed_base64" > /dev/null
cmake --build "$win32" -j"$(nproc)"
bash "$repo/scripts/package.sh" --linux-only  # dist/clerivo_<version>_amd64.deb, for the package checks

# Qt and SDL keep caches for the life of the process; they are not the program's leaks.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export CLERIVO_SOURCE_DIR=$repo CLERIVO_BUILD_DIR=$build
exec bash "$repo/tests/with-virtual-display.sh" ctest --test-dir "$build" --output-on-failure --timeout 900
