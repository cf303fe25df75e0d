#!/usr/bin/env bash
# Photos of another size under long names, opened with the program, are named in a box that
# grows to show its whole text: the last line of names lies above OK, and below OK the box is
# plain to its edge. OK closes it.
. "$(dirname "$0")/screen.sh"
start_screen
mkdir -p "$HOME/Long"
cp "$TESTDATA"/panorama/slope/image0[1-4].jpg "$HOME/Long/"
for number in 1 2 3; do
  cp "$TESTDATA"/panorama/forest/image10.jpg "$HOME/Long/the_forest_seen_from_the_ridge_$number.jpg"
done
start_quillora "$HOME"/Long/*.jpg
# The place of the program's tallest dialog: "X Y WIDTH HEIGHT" (the stitch's progress
# window may still be mapped beside the box).
dialog_place() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$quillora_pid" --name '^Quillora$' 2>/dev/null); do
    xdotool getwindowgeometry "$id" 2>/dev/null | tr ',x' '  ' |
      awk '/Position:/ {x=$2; y=$3} /Geometry:/ {w=$2; h=$3} END {if (w < 1000) print x, y, w, h}'
  done | sort -k4 -n | tail -1
}
# The stitch's progress window (150 high) comes first; a message box is 170 high or more.
box_shown() { read -r x y width height <<<"$(dialog_place)" && [ "${height:-0}" -gt 160 ]; }
wait_until 60 "the box naming the photos of another size shows" box_shown
box_shown
echo "the box is ${width}x$height at $x,$y"
capture box
# The layout's box is 170 high with room for five lines of text; the names need six.
[ "$height" -gt 170 ] || fail "the box kept its height of $height"
LAST_LINE="300x12+$((x + 68))+$((y + height - 66))"   # the last line of text, just above OK
BELOW_OK="$((width - 2))x10+$((x + 1))+$((y + height - 12))"
! below "$(spread_of box "$LAST_LINE")" 0.05 || fail "no text shows just above OK"
below "$(spread_of box "$BELOW_OK")" 0.02 || fail "something is drawn below OK, at the box's edge"
click "$((x + 364)) $((y + height - 26))"  # OK
box_gone() { read -r _ _ _ height <<<"$(dialog_place)" && [ "${height:-0}" -le 160 ]; }
wait_until 10 "OK closes the box" box_gone
