#!/usr/bin/env bash
# Makes the three instruction images (drawn on 250x250, stored at the panel's 230x230,
# opaque) from a screenshot of the sample web dialer in Chromium on a virtual display: a
# large arrow and a red ring on the browser's site-information icon (spare image), the
# dialer's logo (step 1) and the default disposition button (step 2). Needs xvfb, openbox,
# chromium, imagemagick and python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/../assets
magick=/usr/bin/convert
work=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

display=""
for n in $(seq 260 300); do [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }; done
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp > /dev/null 2>&1 & pids+=($!)
sleep 1
export DISPLAY=$display
openbox > /dev/null 2>&1 & pids+=($!)
python3 "$here/../demo/server.py" 8799 > /dev/null 2>&1 & pids+=($!)
sleep 0.5
chromium --no-sandbox --disable-gpu --no-first-run --disable-background-networking --disable-component-update \
    --disable-sync --test-type --noerrdialogs --user-data-dir="$work/profile" --window-position=0,0 \
    --window-size=900,700 "http://127.0.0.1:8799/index.html?call=1500" > /dev/null 2>&1 & pids+=($!)
sleep 8
import -window root -crop 900x700+0+0 "$work/browser.png"

# annotate NAME CROP RING_X RING_Y RING_R ARROW_FROM_X ARROW_FROM_Y ARROW_TO_X ARROW_TO_Y
annotate() {
    local name=$1 crop=$2 cx=$3 cy=$4 r=$5 ax=$6 ay=$7 bx=$8 by=$9
    # The arrow head: two strokes back from the tip at 30 degrees either side of the shaft.
    local heads
    heads=$(python3 -c "
import math
ax, ay, bx, by = $ax, $ay, $bx, $by
a = math.atan2(ay - by, ax - bx)
for d in (0.5, -0.5):
    print(f'line $bx,$by {bx + 22 * math.cos(a + d):.0f},{by + 22 * math.sin(a + d):.0f}', end=' ')
")
    $magick "$work/browser.png" -crop "$crop" +repage -fill none -stroke '#e11d48' -strokewidth 5 \
        -draw "circle $cx,$cy $((cx + r)),$cy" -strokewidth 7 -draw "line $ax,$ay $bx,$by" \
        -draw "${heads% }" -filter Lanczos -resize 230x230 -alpha set -define png:color-type=6 -define png:exclude-chunks=date,time "$out/$name.png"
    echo "$out/$name.png"
}
annotate site-info 250x250+0+0 142 63 18 215 200 152 84
annotate step1-marker 250x250+0+0 56 127 42 200 225 92 160
annotate step2-button 250x250+20+260 124 120 72 230 240 175 180
