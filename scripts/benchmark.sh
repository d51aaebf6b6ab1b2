#!/usr/bin/env bash
# Builds Clerivo without sanitizers and prints its speed and CPU figures (takes about 6 minutes).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/tools/install-deps.sh"
cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$repo/build" -j"$(nproc)" --target Clerivo sample_dialer capture_bench
exec python3 "$repo/tools/benchmark.py" "$repo/build"
