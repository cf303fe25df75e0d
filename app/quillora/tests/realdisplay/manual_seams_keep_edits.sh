#!/usr/bin/env bash
# The village panorama cropped by a drag of the crop frame's corner and turned by 1.0 degree
# (Apply), then Manual seams and Done: the result view shows the panorama turned and cropped as
# the person left it, and Restore is still offered.
. "$(dirname "$0")/screen.sh"
start_screen
village_in_result_view
APPLY="1477 561"                    # the straighten panel's Apply
MANUAL_SEAMS="1510 360"             # the result view's Manual seams button
DONE="1511 947"                     # Done in the manual seam step
CANCEL=150x22+1436+901              # the manual seam step's Cancel; empty in the result view
RESTORE=100x24+630+939              # the result view's Restore button

crop_village_corner

turn_one_degree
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
