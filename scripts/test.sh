#!/usr/bin/env bash
# Installs what is missing, builds Clerivo and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, cross-builds the whole Windows program and its tests with
# mingw-w64 (scripts/build-windows.sh; the first run on a machine also builds the
# third-party libraries, about 26 minutes on two cores), builds the coordinates file's fuzz target with
# clang (libFuzzer), makes the packages (scripts/package.sh), and runs every test: the unit
# tests, a 20 s fuzz run, the X11 adapter tests, the end-to-end tests, the Windows tests
# under Wine and the package checks, on virtual X displays of their own.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build-test
bash "$repo/tools/install-deps.sh" g++-mingw-w64-x86-64-posix wine wine64 fonts-wine lintian desktop-file-utils \
    appstream clang libclang-rt-14-dev wixl msitools zip osslsigncode openssl
source "$repo/scripts/compiler-cache.sh"
cd "$repo"
cmake --preset test "${compiler_cache[@]}" > /dev/null  # build-test/
cmake --build --preset test -j"$(nproc)"
bash "$repo/scripts/build-windows.sh" "$build"  # build-win/
bash "$repo/scripts/package.sh"  # dist/: the .deb, the zip and the MSI, for the package checks

# The test preset "all" sets the tests' environment (the sanitizers' options, the source and
# build directories). The tests that start Clerivo hold one lock (tests/CMakeLists.txt) and
# run one at a time; the rest run beside them.
exec bash "$repo/tests/with-virtual-display.sh" ctest --preset all -j"$(nproc)"
