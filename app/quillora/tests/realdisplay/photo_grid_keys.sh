#!/usr/bin/env bash
# The keyboard in the photo grid: the arrows move the current photo, Space ticks it, and Ctrl+A
# ticks every photo, after which the status bar counts them all, Next is enabled and Return
# stitches them into the result view.
. "$(dirname "$0")/screen.sh"
start_screen
photos_folder "$TESTDATA"/panorama/slope/*.jpg
start_quillora
# A click where it does nothing, so the window has the focus whether or not the window manager
# gave it.
click "800 990"
open_photos_folder

TICK_X=(370 534 698 862 1026)  # each photo's tick box (y 90), in the grid's order
tick_box() { echo "16x16+$((TICK_X[$1] - 8))+82"; }
SECOND_CELL=168x190+442+80     # the second photo with its name, where the current frame shows
STATUS=400x16+0+980            # the status bar's text
NEXT=120x36+1476+932

# A click beside the photos gives the grid the keys and ticks nothing.
click "800 600"
capture before
changed() { ! below "$(distance_between "$1" "$2" "$3")" 0.01; }
same() { below "$(distance_between "$1" "$2" "$3")" 0.005; }

xdotool key Right Right
moved() { capture moved && changed before moved "$SECOND_CELL"; }
wait_until 10 "the arrows frame the second photo" moved
for i in 0 1 2 3 4; do same before moved "$(tick_box "$i")" || fail "an arrow ticked photo $((i + 1))"; done

xdotool key space
second_ticked() { capture space && changed before space "$(tick_box 1)"; }
wait_until 10 "Space ticks the second photo" second_ticked
for i in 0 2 3 4; do same before space "$(tick_box "$i")" || fail "Space ticked photo $((i + 1)) too"; done
changed before space "$STATUS" || fail "the status bar does not count the ticked photo"

xdotool key ctrl+a
all_ticked() {
  capture all || return 1
  for i in 0 1 2 3 4; do changed before all "$(tick_box "$i")" || return 1; done
}
wait_until 10 "Ctrl+A ticks every photo" all_ticked
counted() { capture counted && changed space counted "$STATUS" && changed before counted "$NEXT"; }
wait_until 10 "the status bar counts five photos and Next is enabled" counted

xdotool key Return
wait_until 120 "the five photos are stitched into the result view" result_view_shown
echo "arrows, Space and Ctrl+A ticked the photos; Return stitched them"
