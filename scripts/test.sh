#!/usr/bin/env bash
# Installs what is missing, builds Clerivo and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, cross-builds the whole Windows program and its tests with
# mingw-w64 (scripts/build-windows.sh; the first run on a machine also builds the
# third-party libraries, about 13 minutes on two cores), builds the coordinates file's fuzz target with
# clang (libFuzzer), makes the packages (scripts/package.sh), and runs every test: the unit
# tests, a 20 s fuzz run, the X11 adapter tests and the end-to-end tests while the Windows
# build and the packages are made, then the Windows tests under Wine and the package checks,
# on virtual X displays of their own.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build-test
bash "$repo/tools/install-deps.sh" g++-mingw-w64-x86-64-posix wine wine64 fonts-wine lintian desktop-file-utils \
    appstream clang libclang-rt-14-dev wixl msitools zip osslsigncode openssl
source "$repo/scripts/compiler-cache.sh"
cd "$repo"
cmake --preset test "${compiler_cache[@]}" > /dev/null  # build-test/
cmake --build --preset test -j"$(nproc)"

# The Windows program and its tests (build-win-test/, with the test build's nesting limit; the
# first run on a machine also builds the libraries) and the packages (dist/, from build-win/
# and build-package/) are built at the lowest priority while the tests of the Linux build
# run, so that the long chain of tests that start Clerivo, which mostly waits, overlaps the
# long build, and the tests keep the cores when they need them. It runs in a session of its
# own, so that a test command that ends for any reason ends all of it. Its output goes to a
# log; the libraries' progress comes here as well, and the rest of the log once the Linux
# tests are done, if the build still runs.
windows_log=$build/windows-and-packages.log
setsid nice -n 19 bash -c 'set -o pipefail
    { bash "$1/scripts/build-windows.sh" --test-build "$2" && bash "$1/scripts/package.sh"; } 2>&1 | tee "$3" |
        { grep --line-buffered "^build-mingw-deps:" || true; }' _ "$repo" "$build" "$windows_log" &
windows_build=$!
trap 'kill -- -$windows_build 2> /dev/null || true' EXIT
echo "test.sh: the Windows program and the packages are being built beside the Linux tests ($windows_log)"

# The test preset "all" sets the tests' environment (the sanitizers' options, the source and
# build directories). The tests that start Clerivo hold one lock (tests/CMakeLists.txt) and
# run one at a time; the rest run beside them.
status=0
bash "$repo/tests/with-virtual-display.sh" ctest --preset all -j"$(nproc)" -LE 'wine|package' || status=$?

if kill -0 "$windows_build" 2> /dev/null; then
    echo "test.sh: waiting for the Windows program and the packages:"
    tail -n 0 -f --pid="$windows_build" "$windows_log" | grep --line-buffered -v "^build-mingw-deps:" || true
fi
if ! wait "$windows_build"; then
    trap - EXIT
    tail -n 60 "$windows_log"
    echo "test.sh: building the Windows program or the packages failed (the whole log: $windows_log)" >&2
    exit 1
fi
trap - EXIT
echo "test.sh: built the Windows program and the packages ($windows_log)"
bash "$repo/tests/with-virtual-display.sh" ctest --preset all -j"$(nproc)" -L 'wine|package' || status=$?
exit "$status"
