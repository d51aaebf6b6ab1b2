#!/usr/bin/env bash
# Installs what is missing, builds Clerivo and starts it on the current X display. Without
# a display (or with --demo) it runs the demo instead: the sample web dialer in Chromium,
# Clerivo set up by simulated right-clicks and a minute of calls, then a summary and a
# screenshot. --demo on a desktop runs it there, to watch it happen.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/tools/install-deps.sh"
cd "$repo"
cmake --preset run > /dev/null  # build/
if [ -z "${DISPLAY:-}" ] || [ "${1:-}" = "--demo" ]; then
    cmake --build --preset run -j"$(nproc)"
    here=()
    [ -n "${DISPLAY:-}" ] && here=(--here)
    [ -z "${DISPLAY:-}" ] && echo "No X display: running the demo on a virtual one."
    exec python3 "$repo/tools/demo.py" "$repo/build" "${here[@]}"
fi
cmake --build --preset run -j"$(nproc)"
exec "$repo/build/Clerivo"
