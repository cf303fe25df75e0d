#!/usr/bin/env bash
# In the result view, Straighten and ten clicks on the clockwise button turn the panorama by
# 1.0 degree, as the panel shows.
. "$(dirname "$0")/screen.sh"
start_screen
start_quillora "$TESTDATA"/panorama/village/*.jpg
wait_until 60 "the panorama is in the result view" result_view_shown
click "$STRAIGHTEN"
# The panel is drawn once its angle reads where the result view's grey was flat.
panel_shown() { capture angle && ! below "$(spread_of angle "$ANGLE")" 0.05; }
wait_until 20 "the straighten panel shows its angle" panel_shown
# Each click turns a tenth of a degree once the button's timer fires: the next click waits for it,
# as a person sees the angle change before clicking again.
angle_changed() { capture angle && ! below "$(distance_between angle angle_before "$ANGLE")" 0.02; }
for _ in 1 2 3 4 5 6 7 8 9 10; do
  cp "$OUT/angle.png" "$OUT/angle_before.png"
  click "$TURN_CLOCKWISE"
  wait_until 10 "a click turned the panorama" angle_changed
done
turned() { capture straighten && below "$(distance_to straighten "$ANGLE" expected/angle_1_0.png)" 0.05; }
wait_until 10 "the angle reads 1.0" turned
