#!/usr/bin/env bash
# Renders the icon and the five panel images into assets/ from the SVG sources beside this
# script. Needs librsvg2-bin and imagemagick.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/../assets
art=$here/artwork
magick=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rsvg-convert -w 256 -h 256 "$art/mascot.svg" -o "$out/default.png"
rsvg-convert -w 256 -h 256 "$art/caption.svg" -o "$work/caption.png"
$magick "$out/default.png" "$work/caption.png" -composite -define png:color-type=6 "$out/monitoring.png"

instruction() {  # name, ring centre and radius, arrow tail, arrow head, head strokes
    sed -e "s/@CX@/$2/; s/@CY@/$3/; s/@R@/$4/; s/@AX@/$5/g; s/@AY@/$6/g; s/@BX@/$7/g; s/@BY@/$8/g" \
        -e "s/@H1@/$9/; s/@H2@/${10}/" "$art/instruction.svg.in" > "$work/$1.svg"
    rsvg-convert -w 250 -h 250 -b '#f3f4f6' "$work/$1.svg" -o "$work/$1.png"
    $magick "$work/$1.png" -alpha set -define png:color-type=6 "$out/$1.png"
}
instruction site-info 21 18 12 90 80 30 28 "0 14" "14 0"
instruction step1-marker 21 52 17 100 95 38 62 "0 16" "16 0"
instruction step2-button 77 137 30 190 240 100 160 "0 16" "16 0"

for size in 16 24 32 48 64 72 96 128 256; do
    rsvg-convert -w $size -h $size "$art/mascot.svg" -o "$work/icon-$size.png"
done
# Bitmaps with alpha for the small sizes, PNG for 256.
$magick "$work"/icon-{16,24,32,48,64,72,96,128}.png -define icon:format=bmp "$work"/icon-256.png "$out/clerivo.ico"
ls -l "$out"/*.png "$out"/*.ico
