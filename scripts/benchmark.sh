#!/usr/bin/env bash
# Builds Clerivo as the Debian package ships it (a release build against Debian's Qt) and
# prints its speed, CPU and memory figures, beside the same job done the common way; with
# mingw-w64 and Wine present also the Windows pixel read's cost under Wine. Takes about fifteen
# minutes after the build: the ten restarts take nine (one about every 51 s, 3000 marker checks
# at the display's 60 frames a second and the restart's second), the other parts about six
# (RESTARTS=2 for a shorter run).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/tools/install-deps.sh" python3-pil x11-utils dbus-daemon
build=$repo/build-release
bash "$repo/scripts/configure-release.sh" release  # build-release/
cmake --build "$build" -j"$(nproc)" --target Clerivo sample_dialer capture_bench surroundings_bench pixel_floor embed_base64
if command -v x86_64-w64-mingw32-g++-posix > /dev/null && command -v wine > /dev/null; then
    cmake -S "$repo" -B "$repo/build-bench-win" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCLERIVO_EMBED_TOOL="$build/embed_base64" > /dev/null
    cmake --build "$repo/build-bench-win" -j"$(nproc)" --target capture_bench_win32
    export CLERIVO_WIN32_BUILD_DIR=$repo/build-bench-win
fi
exec python3 "$repo/tools/benchmark.py" "$build"
