#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the menu icons of the hicolor theme with ImageMagick 6 (convert), the same picture as
# orbilux.svg. The build does not run this: the PNGs are kept in the repository, so rerun it and
# commit them after a change. Each size is drawn at a larger scale and reduced, which smooths the
# edges; below 32 pixels three wider bars replace the four, so they stay apart.
set -eu
cd "$(dirname "$0")"

png_out() { convert "$@" -strip -define png:exclude-chunks=date,time "PNG32:$OUT"; }

four_bars() {
  OUT=orbilux-$1.png png_out -size 512x512 xc:none \
    -fill '#141833' -stroke '#8fa0ff' -strokewidth 20 -draw 'circle 256,256 256,12' \
    -stroke none \
    -fill '#ff3b30' -draw 'roundrectangle 116,236 176,400 12,12' \
    -fill '#ffd400' -draw 'roundrectangle 196,124 256,400 12,12' \
    -fill '#34e05a' -draw 'roundrectangle 276,184 336,400 12,12' \
    -fill '#3a9bff' -draw 'roundrectangle 356,272 416,400 12,12' \
    -fill '#fff6c0' -draw 'circle 226,80 226,56' \
    -filter Triangle -resize "$1x$1"
}

three_bars() {
  OUT=orbilux-$1.png png_out -size 192x192 xc:none \
    -fill '#141833' -stroke '#8fa0ff' -strokewidth 9 -draw 'circle 96,96 96,5' \
    -stroke none \
    -fill '#ff3b30' -draw 'rectangle 36,84 69,156' \
    -fill '#ffd400' -draw 'rectangle 80,36 112,156' \
    -fill '#3a9bff' -draw 'rectangle 123,66 156,156' \
    -filter Triangle -resize "$1x$1"
}

for size in 16 22 24; do three_bars "$size"; done
for size in 32 48 64 128 256; do four_bars "$size"; done
