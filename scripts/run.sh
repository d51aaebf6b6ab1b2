#!/usr/bin/env bash
# Installs what is missing, builds Clerivo and starts it on the current X display.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/tools/install-deps.sh"
cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLERIVO_TESTS=OFF > /dev/null
cmake --build "$repo/build" -j"$(nproc)" --target Clerivo
if [ -z "${DISPLAY:-}" ]; then
    echo "No X display (DISPLAY is not set): start Clerivo from a desktop session." >&2
    exit 1
fi
exec "$repo/build/Clerivo"
