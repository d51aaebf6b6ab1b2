#!/usr/bin/env bash
# Runs a command with DISPLAY set to a fresh Xvfb (1920x1080, 24 bits) with openbox as its
# window manager, then ends both by their process ids. Xvfb picks a free display number
# itself (-displayfd), so runs side by side never share a display.
set -uo pipefail

announce=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3> "$announce" > /dev/null 2>&1 &
xvfb=$!
openbox_pid=""
cleanup() {
    [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -f "$announce"
}
trap cleanup EXIT

for _ in $(seq 1 100); do
    [ -s "$announce" ] && break
    sleep 0.1
done
[ -s "$announce" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=":$(head -n1 "$announce")"
for _ in $(seq 1 100); do
    DISPLAY=$display xdpyinfo > /dev/null 2>&1 && break
    sleep 0.1
done
DISPLAY=$display openbox > /dev/null 2>&1 &
openbox_pid=$!
sleep 0.5

export DISPLAY=$display
"$@"
