#!/usr/bin/env bash
# A folder whose name is longer than the folder tree is wide: the pointer resting on its cut
# name shows the whole name in a tip beside it after half a second, and the tip goes when the
# pointer moves on. A tip of the layout shows too: the window's close button's.
. "$(dirname "$0")/screen.sh"
start_screen
LONG_NAME="A long weekend along the northern ridge in the winter holidays"
mkdir -p "$HOME/Pictures" "$HOME/$LONG_NAME"
start_quillora
wait_until 30 "the photo step shows the empty Pictures folder" photo_step_ready_in_pictures
pictures_row=$(selected_tree_row start)

# The tip's pale yellow box in a part of a capture: "width height left top", nothing without one.
tip_box() {
  convert "$OUT/$1.png" -crop "$2" +repage -fill black +opaque '#ffffe1' -trim \
    -format '%w %h %X %Y' info: 2>/dev/null | awk '$1 > 4 && $2 > 4 { sub(/^\+/, "", $3); sub(/^\+/, "", $4); print }'
}
capture before
[ -z "$(tip_box before 1600x1000+0+0)" ] || fail "a tip shows before the pointer rests anywhere"

# The folder sorts above Pictures, in the row over it.
xdotool mousemove --sync 100 $((pictures_row + 7 - 18))
tip_shown() { capture tip && [ -n "$(tip_box tip 1600x1000+0+0)" ]; }
wait_until 10 "a tip shows over the folder's cut name" tip_shown
read -r width height left top <<<"$(tip_box tip 1600x1000+0+0)"
echo "the tip is $width x $height at $left,$top"
[ "$width" -gt 300 ] || fail "the tip is $width pixels wide: not the whole name"
[ "$top" -gt "$pictures_row" ] && [ "$top" -lt $((pictures_row + 40)) ] || fail "the tip is not beside the row"
# The name reaches the tip's far end: it is whole, not cut again.
below 0.05 "$(spread_of tip "20x$((height - 4))+$((left + width - 40))+$((top + 2))")" ||
  fail "the tip's far end holds no text"

xdotool mousemove --sync 700 500
moved_on() { capture moved_on && [ -z "$(tip_box moved_on 1600x1000+0+0)" ]; }
wait_until 10 "the tip goes when the pointer moves on" moved_on

# The close button's tip, "Close", at the window's right edge below the button.
xdotool mousemove --sync 1582 36
close_tip() { capture close && [ -n "$(tip_box close 300x60+1300+40)" ]; }
wait_until 10 "the close button's tip shows" close_tip
xdotool mousemove --sync 800 990
tip_gone() { capture away && [ -z "$(tip_box away 1600x1000+0+0)" ]; }
wait_until 10 "the close button's tip goes when the pointer moves away" tip_gone
