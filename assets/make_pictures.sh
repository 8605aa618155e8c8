#!/bin/sh
# Draws the program's pictures with ImageMagick 6 (convert) and the DejaVu fonts. The build does
# not run this: its output is kept in the repository, so rerun it and commit the pictures after a
# change. Small pictures are drawn at a larger scale and reduced, which smooths their edges.
set -eu
cd "$(dirname "$0")"

FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
BOLD=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# PNGs without time stamps or other chunks that would change on every run.
png_out() { convert "$@" -strip -define png:exclude-chunks=date,time "PNG32:$OUT"; }

# The program icon is the packaging's (packaging/icons/make_icons.sh), embedded in its sizes.

# --- Button pictures, 16 x 16 on transparent ground ---------------------------------------------
# A floppy disk: blue body with a cut corner, metal shutter, white label.
OUT=floppy.png png_out -size 64x64 xc:none \
  -fill '#2f64c4' -stroke '#0f2457' -strokewidth 3 -draw 'polygon 4,4 51,4 60,13 60,60 4,60' \
  -fill '#d7dbe2' -stroke '#0f2457' -strokewidth 2 -draw 'rectangle 17,4 45,24' \
  -fill '#2f64c4' -stroke none -draw 'rectangle 35,8 41,20' \
  -fill white -stroke '#0f2457' -strokewidth 2 -draw 'rectangle 11,34 53,60' \
  -stroke '#8a94a8' -strokewidth 3 -draw 'line 17,43 47,43' -draw 'line 17,51 47,51' \
  -filter Triangle -resize 16x16

# A white cross on a red disc.
OUT=cross.png png_out -size 64x64 xc:none \
  -fill '#d91e1e' -stroke '#6e0b0b' -strokewidth 3 -draw 'circle 32,32 32,3' \
  -stroke white -strokewidth 9 -draw 'stroke-linecap round line 20,20 44,44' \
  -draw 'stroke-linecap round line 44,20 20,44' \
  -filter Triangle -resize 16x16

# An open folder: the back with its tab, a sheet of paper, the front flap tilted open.
OUT=folder.png png_out -size 64x64 xc:none \
  -fill '#c98f12' -stroke '#5c3f06' -strokewidth 3 \
  -draw 'polygon 3,10 22,10 28,17 52,17 52,58 3,58' \
  -fill white -stroke '#7a7a7a' -strokewidth 2 -draw 'rectangle 11,8 45,40' \
  -stroke '#b0b0b0' -draw 'line 16,16 40,16' -draw 'line 16,23 40,23' \
  -fill '#ffd256' -stroke '#5c3f06' -strokewidth 3 -draw 'polygon 14,28 62,28 52,58 3,58' \
  -filter Triangle -resize 16x16

# --- Logo, 160 x 305: a column of glowing lamps with light rays and the name ---------------------
COLOURS='#ff3b30 #ff9500 #ffd400 #34e05a #3a9bff #b45cff'
glow="" rays="" lamps=""
y=28
for c in $COLOURS; do
  glow="$glow -fill '$c' -draw 'circle 80,$y 80,$((y - 24))'"
  rays="$rays -stroke '$c'"
  for d in "-46 -14" "46 -14" "-52 0" "52 0" "-46 14" "46 14"; do
    set -- $d
    rays="$rays -draw 'line 80,$y $((80 + $1)),$((y + $2))'"
  done
  lamps="$lamps -fill '$c' -draw 'circle 80,$y 80,$((y - 12))'"
  lamps="$lamps -fill '#ffffffb0' -draw 'circle 76,$((y - 4)) 76,$((y - 8))'"
  y=$((y + 38))
done
eval convert -size 160x305 xc:none $glow -blur 0x9 "$TMP/glow.png"
eval convert -size 160x305 xc:none -strokewidth 2 $rays -blur 0x1.5 "$TMP/rays.png"
eval convert -size 160x305 xc:none -stroke "'#ffffff60'" -strokewidth 1 $lamps "$TMP/lamps.png"
convert -size 160x305 xc:none -font "$BOLD" -pointsize 31 -fill '#ffd24a' -gravity south \
  -annotate +0+14 'Orbilux' -blur 0x4 "$TMP/nameglow.png"
convert -size 160x305 gradient:'#141a46'-'#020208' \
  -fill '#ffffff18' -draw 'rectangle 77,10 83,222' \
  "$TMP/rays.png" -compose screen -composite \
  "$TMP/glow.png" -compose screen -composite \
  "$TMP/lamps.png" -compose over -composite \
  "$TMP/nameglow.png" -compose screen -composite \
  -font "$BOLD" -pointsize 31 -fill white -gravity south -annotate +0+14 'Orbilux' \
  -font "$FONT" -pointsize 10 -fill '#a8b4ff' -gravity south -annotate +0+4 'colour music' \
  -strip -quality 92 logo.jpg

# --- Wiring diagram, 320 x 602 -------------------------------------------------------------------
# A female DB-25 seen from its wiring side: pins 1..13 in the right column, 14..25 in the left.
# LED n hangs on its pin through a resistor; every LED returns to the ground pins 18..25.
ya() { echo $((80 + 38 * ($1 - 1))); }   # pins 1..13
yb() { echo $((99 + 38 * ($1 - 14))); }  # pins 14..25
XA=96 XB=52 GND=306 BUS=10

d="-stroke '#3c3c3c' -strokewidth 2 -fill '#c9ccd2' -draw 'roundrectangle 22,30 126,586 8,8'"
d="$d -fill white -draw 'circle 74,46 74,40' -draw 'circle 74,570 74,564'"
d="$d -fill '#e9ebef' -draw 'polygon 120,64 120,552 30,532 30,84'"
# Ground: stubs from pins 18..25 to a bus on the left, round the bottom to the LEDs' line.
d="$d -stroke black -strokewidth 2 -fill none"
for p in 18 19 20 21 22 23 24 25; do d="$d -draw 'line $XB,$(yb $p) $BUS,$(yb $p)'"; done
d="$d -draw 'polyline $BUS,$(yb 18) $BUS,596 $GND,596 $GND,80'"
for p in 18 19 20 21 22 23 24 25; do
  d="$d -fill black -draw 'circle $BUS,$(yb $p) $((BUS + 3)),$(yb $p)' -fill none"
done
# Output rows, in the order of their pins from the top, so no wires cross.
row=0
for pair in 1:9 14:10 2:1 3:2 16:11 4:3 17:12 5:4 6:5 7:6 8:7 9:8; do
  pin=${pair%:*} led=${pair#*:}
  if [ "$pin" -le 13 ]; then px=$XA py=$(ya "$pin"); else px=$XB py=$(yb "$pin"); fi
  ry=$((80 + 40 * row))
  d="$d -stroke black -strokewidth 2 -fill none"
  d="$d -draw 'polyline $px,$py 128,$py 172,$ry 178,$ry'"
  d="$d -fill white -draw 'rectangle 178,$((ry - 5)) 206,$((ry + 5))'"
  d="$d -fill none -draw 'line 206,$ry 226,$ry' -draw 'line 242,$ry $GND,$ry'"
  d="$d -fill '#ff5040' -stroke black -strokewidth 1.5"
  d="$d -draw 'polygon 226,$((ry - 7)) 226,$((ry + 7)) 241,$ry'"
  d="$d -strokewidth 2 -draw 'line 242,$((ry - 7)) 242,$((ry + 7))'"
  d="$d -stroke '#d02000' -strokewidth 1.2"
  d="$d -draw 'line 236,$((ry - 9)) 242,$((ry - 15))' -draw 'line 242,$((ry - 9)) 248,$((ry - 15))'"
  d="$d -fill '#d02000' -stroke none"
  d="$d -draw 'polygon 243,$((ry - 16)) 239,$((ry - 15)) 242,$((ry - 12))'"
  d="$d -draw 'polygon 249,$((ry - 16)) 245,$((ry - 15)) 248,$((ry - 12))'"
  d="$d -fill black -draw 'circle $GND,$ry $((GND + 3)),$ry'"
  d="$d -fill '#002c80' -font $BOLD -pointsize 11 -draw \"text 256,$((ry - 4)) 'LED $led'\""
  d="$d -fill '#404040' -font $FONT -pointsize 9 -draw \"text 184,$((ry - 8)) 'R'\""
  row=$((row + 1))
done
# Sockets and pin numbers; the numbers of the right column sit above their outgoing wires.
d="$d -stroke '#202020' -strokewidth 1.5"
for p in 1 2 3 4 5 6 7 8 9 10 11 12 13; do
  y=$(ya "$p")
  d="$d -fill '#1c1c1c' -draw 'circle $XA,$y $((XA + 5)),$y'"
done
for p in 14 15 16 17 18 19 20 21 22 23 24 25; do
  y=$(yb "$p")
  d="$d -fill '#1c1c1c' -draw 'circle $XB,$y $((XB + 5)),$y'"
done
d="$d -stroke none -fill black -font $BOLD -pointsize 10"
for p in 1 2 3 4 5 6 7 8 9 10 11 12 13; do
  d="$d -draw \"text $((XA + 7)),$(($(ya "$p") - 5)) '$p'\""
done
for p in 14 15 16 17 18 19 20 21 22 23 24 25; do
  d="$d -draw \"text $((XB - 20)),$(($(yb "$p") - 5)) '$p'\""
done
# Titles and legend.
d="$d -fill black -font $BOLD -pointsize 12 -draw \"text 6,19 'LPT port, DB-25 female'\""
d="$d -fill '#303030' -font $FONT -pointsize 10"
d="$d -draw \"text 140,44 'pins 2-9, 1, 14, 16, 17'\" -draw \"text 140,58 'to LEDs 1-12'\""
d="$d -draw \"text 140,546 'R: 470 Ω ... 1 kΩ each'\""
d="$d -draw \"text 140,562 'LED n lights with channel n+3'\""
d="$d -fill black -font $BOLD -draw \"text 150,590 'GND: pins 18-25'\""
eval convert -size 320x602 xc:white $d -strip -quality 92 wiring.jpg
