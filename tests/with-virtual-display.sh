#!/usr/bin/env bash
# Runs a command with DISPLAY set to a fresh Xvfb (1920x1080, 24 bits) with openbox as its
# window manager, then ends both by their process ids. Xvfb picks a free display number
# itself (-displayfd), so runs side by side never share a display; -noreset, since a reset
# after an early client leaves would refuse openbox.
# With --xorg first: Xorg with the dummy driver (tests/xorg-dummy.conf) instead, a 3840x1080
# screen that RandR can resize and split into monitors; the command finds
# CLERIVO_XORG_DUMMY=1 set. Where Xorg cannot start, exits 77 (skipped) saying why.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

server=Xvfb
if [ "${1:-}" = "--xorg" ]; then
    server=Xorg
    shift
fi

announce=$(mktemp)
log=$(mktemp)
if [ "$server" = Xorg ]; then
    command -v Xorg > /dev/null || { echo "skipped: Xorg is not installed" >&2; exit 77; }
    Xorg -displayfd 3 -config "$here/xorg-dummy.conf" -noreset -nolisten tcp -logfile "$log" \
        3> "$announce" > /dev/null 2>&1 &
else
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3> "$announce" > /dev/null 2>&1 &
fi
xserver=$!
openbox_pid=""
cleanup() {
    [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null
    kill "$xserver" 2>/dev/null
    wait 2>/dev/null
    rm -f "$announce" "$log"
}
trap cleanup EXIT

for _ in $(seq 1 100); do
    [ -s "$announce" ] && break
    kill -0 "$xserver" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$announce" ]; then
    if [ "$server" = Xorg ]; then
        echo "skipped: Xorg with the dummy driver could not start here:" >&2
        grep '(EE)' "$log" | tail -n 3 >&2
        exit 77
    fi
    echo "$server did not start" >&2
    exit 1
fi
# Announced right before the server takes its first client.
display=":$(head -n1 "$announce")"
DISPLAY=$display openbox > /dev/null 2>&1 &
openbox_pid=$!
# Openbox names its check window on the root once it manages the screen.
managed=""
for _ in $(seq 1 600); do
    DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && managed=1 && break
    kill -0 "$openbox_pid" 2> /dev/null || break
    sleep 0.1
done
if [ -z "$managed" ]; then
    echo "openbox did not manage $display" >&2
    exit 1
fi

export DISPLAY=$display
# For tests that hold the window manager back, as a busy machine does.
export WINDOW_MANAGER_PID=$openbox_pid
[ "$server" = Xorg ] && export CLERIVO_XORG_DUMMY=1
"$@"
