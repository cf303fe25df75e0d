#!/usr/bin/env bash
# A folder of 200 photos: the photo grid scrolls with the wheel, the keyboard and its scroll bar
# down to the last photo (a flat magenta picture, so the screen shows when it is in view), which
# a click then ticks.
. "$(dirname "$0")/screen.sh"
start_screen

# Small copies of a few shared photos, 199 of them, and the magenta one, last by name and by
# time (the grid sorts by time).
mkdir -p "$HOME/Pictures" "$HOME/Photos"
sources=("$TESTDATA"/panorama/slope/image0{1,2,3,4}.jpg)
for i in 0 1 2 3; do convert "${sources[$i]}" -resize 160x120 "$OUT/small$i.jpg"; done
for n in $(seq 1 199); do cp "$OUT/small$((n % 4)).jpg" "$HOME/Photos/photo$(printf %03d "$n").jpg"; done
convert -size 160x120 xc:'#ff00ff' "$HOME/Photos/photo200.jpg"
touch -d "@$(($(date +%s) + 3600))" "$HOME/Photos/photo200.jpg"

start_quillora
open_photos_folder

GRID_AREA=1140x840+220+80  # every row of the grid the window shows
BAR=16x840+1366+80         # the grid's scroll bar beside it
# The box ("WxH+X+Y", screen coordinates) around the pixels of one colour in a part of a
# capture; empty when there are none.
box_of() {
  local shot=$1 colour=$2 geometry=$3
  read -r width height x y < <(convert "$OUT/$shot.png" -crop "$geometry" +repage -fuzz 8% -fill black \
    +opaque "$colour" -fill white -opaque "$colour" -fuzz 0 -format '%@' info: 2>/dev/null | tr 'x+' '   ') || true  # no end of line
  [ "${width:-0}" -gt 1 ] || return 0
  local origin=${geometry#*+}
  echo "${width}x${height}+$((x + ${origin%+*}))+$((y + ${origin#*+}))"
}
magenta_box() { box_of "$1" '#ff00ff' "$GRID_AREA"; }
last_photo_shown() { capture "$1" && [ -n "$(magenta_box "$1")" ]; }

capture top
[ -z "$(magenta_box top)" ] || fail "the last photo shows before any scrolling"

# The wheel over the grid moves it.
xdotool mousemove --sync 800 400
for _ in 1 2 3; do xdotool click 5; done
wheeled() { capture wheel && ! below "$(distance_between top wheel "$GRID_AREA")" 0.02; }
wait_until 10 "the wheel scrolled the grid" wheeled
below "$(distance_between top wheel "$BAR")" 0.001 && fail "the scroll bar did not follow the wheel"

# End on the keyboard reaches the last photo; Home goes back to the first.
xdotool key End
wait_until 10 "End shows the last photo" last_photo_shown end
xdotool key Home
back_home() { capture home && below "$(distance_between top home "$GRID_AREA")" 0.02; }
wait_until 10 "Home shows the first photos again" back_home

# Dragging the scroll bar's thumb to the bottom reaches it too.
xdotool mousemove --sync 1374 90 mousedown 1 mousemove --sync 1374 500 mousemove --sync 1374 990 mouseup 1
wait_until 10 "the scroll bar shows the last photo" last_photo_shown dragged

# Its tick box (the grey square above the picture's right end) ticks it.
read -r width height x y < <(magenta_box dragged | tr 'x+' '   ')
tick=$(box_of dragged '#8c8c8c' "40x30+$((x + width - 30))+$((y - 30))")
[ -n "$tick" ] || fail "no tick box above the last photo"
read -r tw th tx ty < <(echo "$tick" | tr 'x+' '   ')
click "$((tx + tw / 2)) $((ty + th / 2))"
ticked() { capture ticked && ! below "$(distance_between dragged ticked "$tick")" 0.05; }
wait_until 10 "the last photo's tick box changes" ticked
echo "the last of 200 photos was reached and ticked"
