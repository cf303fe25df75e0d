#!/usr/bin/env bash
# The village panorama cropped by a drag of the crop frame's corner and turned by 1.0 degree
# (Apply), then Manual seams and Done: the result view shows the panorama turned and cropped as
# the person left it, and Restore is still offered.
. "$(dirname "$0")/screen.sh"
start_screen
village_in_result_view
CROP_CORNER=(246 142)               # the crop frame's upper left corner over the village panorama
APPLY="1477 561"                    # the straighten panel's Apply
MANUAL_SEAMS="1510 360"             # the result view's Manual seams button
DONE="1511 947"                     # Done in the manual seam step
CANCEL=150x22+1436+901              # the manual seam step's Cancel; empty in the result view
RESTORE=100x24+630+939              # the result view's Restore button
PICTURE=1100x800+200+60             # most of the result view's picture, its crop frame included

xdotool mousemove --sync "${CROP_CORNER[@]}" mousedown 1 mousemove --sync 290 170 \
  mousemove --sync 330 200 mouseup 1 mousemove --sync 800 990
cropped() { capture cropped && ! below "$(distance_between cropped result "$PICTURE")" 0.005; }
wait_until 10 "the crop frame follows the drag" cropped

click "$STRAIGHTEN"
panel_shown() { capture angle && ! below "$(spread_of angle "$ANGLE")" 0.05; }
wait_until 20 "the straighten panel shows its angle" panel_shown
angle_changed() { capture angle && ! below "$(distance_between angle angle_before "$ANGLE")" 0.02; }
for _ in 1 2 3 4 5 6 7 8 9 10; do
  cp "$OUT/angle.png" "$OUT/angle_before.png"
  click "$TURN_CLOCKWISE"
  wait_until 10 "a click turned the panorama" angle_changed
done
click "$APPLY"
# Restore lights up once the turn is applied.
edited() { capture edited && ! below "$(distance_between edited result "$RESTORE")" 0.05; }
wait_until 30 "the turn is applied and Restore offered" edited

click "$MANUAL_SEAMS"
manual_step() { capture manual && ! below "$(spread_of manual "$CANCEL")" 0.09; }
wait_until 20 "the manual seam step is in front" manual_step
click "$DONE"
back_in_view() { capture after && below "$(spread_of after "$CANCEL")" 0.02 && ! below "$(spread_of after "$PREVIEW")" 0.1; }
wait_until 30 "the result view is back" back_in_view
# The same turned picture under the same crop frame, and Restore as it was.
# compare ends with status 1 for pictures that differ: the measure is kept all the same.
shown=$(distance_between after edited "$PICTURE") || true
echo "the panorama after Done, against before it: $shown"
below "$shown" 0.02 || fail "the turn or the crop was dropped by Done"
below "$(distance_between after edited "$RESTORE")" 0.02 || fail "Restore is no longer offered"
