#!/usr/bin/env bash
# Renders the icon, the default image and the monitoring image into assets/ from the SVG
# sources beside this script (make-instruction-images.sh makes the other three). Needs
# librsvg2-bin and imagemagick.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/../assets
art=$here/artwork
magick=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# At the size the panel shows them, so that nothing needs scaling when the window is built.
rsvg-convert -w 230 -h 230 "$art/mascot.svg" -o "$out/default.png"
rsvg-convert -w 230 -h 230 "$art/caption.svg" -o "$work/caption.png"
$magick "$out/default.png" "$work/caption.png" -composite -define png:color-type=6 -define png:exclude-chunks=date,time "$out/monitoring.png"

for size in 16 24 32 48 64 72 96 128 256; do
    rsvg-convert -w $size -h $size "$art/mascot.svg" -o "$work/icon-$size.png"
done
# Bitmaps with alpha for the small sizes, PNG for 256.
$magick "$work"/icon-{16,24,32,48,64,72,96,128}.png -define icon:format=bmp "$work"/icon-256.png "$out/clerivo.ico"
ls -l "$out"/*.png "$out"/*.ico
