#!/usr/bin/env bash
# The straighten panel by keys: Tab reaches its slider, ten presses of Right turn the panorama
# by 1.0 degree, as the panel and the preview show, and Return applies the turn.
. "$(dirname "$0")/screen.sh"
start_screen
village_in_result_view
capture flat
click "$STRAIGHTEN"
panel_shown() { capture angle && ! below "$(spread_of angle "$ANGLE")" 0.05; }
wait_until 20 "the straighten panel shows its angle" panel_shown
# Turn counter-clockwise, turn clockwise, then the slider.
xdotool key Tab Tab Tab
for _ in 1 2 3 4 5 6 7 8 9 10; do xdotool key Right; done
turned() { capture straighten && below "$(distance_to straighten "$ANGLE" expected/angle_1_0.png)" 0.05; }
wait_until 10 "the angle reads 1.0 after ten presses of Right" turned
preview_turned() { capture straighten && ! below "$(distance_between straighten flat "$PREVIEW")" 0.05; }
wait_until 10 "the preview turned" preview_turned
xdotool key Return
panel_closed() { capture applied && ! below "$(distance_between applied straighten "$ANGLE")" 0.05; }
wait_until 20 "Return applied the turn and closed the panel" panel_closed
# Applied, not cancelled: the picture stays turned.
stays_turned() { capture applied && ! below "$(distance_between applied flat "$PREVIEW")" 0.05; }
wait_until 10 "the applied picture stays turned" stays_turned
