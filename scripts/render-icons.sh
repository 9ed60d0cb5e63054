#!/bin/sh
# Renders the hand-drawn SVG icons in resources/icons-src/ to the PNGs in
# resources/image/ and draws the input-area background texture.
# Needs rsvg-convert (Debian: librsvg2-bin) and ImageMagick. Only needed when
# the icons change: the rendered images are committed.
set -eu
cd "$(dirname "$0")/.."
src=resources/icons-src
out=resources/image

for svg in "$src"/*.svg; do
    name=$(basename "$svg" .svg)
    size=64
    [ "$name" = ostrevan ] && size=256
    rsvg-convert -w "$size" -h "$size" -f png -o "$out/$name.png" "$svg"
done

# A very light, subtle top-to-bottom gradient with a faint bottom edge.
convert -size 400x60 gradient:'#FFFFFF'-'#EDF1F6' \
    -fill '#D5DCE6' -draw 'line 0,59 399,59' \
    -strip -quality 92 "$out/input.jpg"
