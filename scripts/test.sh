#!/usr/bin/env bash
# Installs what is missing, builds Clerivo and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test: the unit tests, then the adapter and
# end-to-end tests on a virtual X display of their own (Xvfb with openbox).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build-test
bash "$repo/tools/install-deps.sh"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCLERIVO_SANITIZE=ON > /dev/null
cmake --build "$build" -j"$(nproc)"

# Qt and SDL keep caches for the life of the process; they are not the program's leaks.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export CLERIVO_SOURCE_DIR=$repo CLERIVO_BUILD_DIR=$build
exec bash "$repo/tests/with-virtual-display.sh" ctest --test-dir "$build" --output-on-failure --timeout 900
