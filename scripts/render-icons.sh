#!/bin/sh
# Renders the hand-drawn SVG icons in resources/icons-src/ to the images in
# resources/image/ (PNG; the text-row icon is a JPEG).
# Needs rsvg-convert (Debian: librsvg2-bin) and ImageMagick. Only needed when
# the icons change: the rendered images are committed.
set -eu
cd "$(dirname "$0")/.."
src=resources/icons-src
out=resources/image

for svg in "$src"/*.svg; do
    name=$(basename "$svg" .svg)
    [ "$name" = input ] && continue
    size=64
    [ "$name" = ostrevan ] && size=256
    rsvg-convert -w "$size" -h "$size" -f png -o "$out/$name.png" "$svg"
done

# The program's icon in the sizes of the desktop's icon theme.
for size in 16 22 24 32 48 64 128 256 512; do
    mkdir -p "resources/icons/hicolor/${size}x${size}"
    rsvg-convert -w "$size" -h "$size" -f png -o "resources/icons/hicolor/${size}x${size}/ostrevan.png" "$src/ostrevan.svg"
done

# The icon of a text row in the text list.
rsvg-convert -w 64 -h 64 -f png "$src/input.svg" |
    convert png:- -background white -flatten -strip -quality 92 "$out/input.jpg"
