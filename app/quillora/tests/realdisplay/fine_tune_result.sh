#!/usr/bin/env bash
# The village panorama, Manual seams, a click on the first overlap and Done in the fine-tune
# step: once the progress window has closed, the manual seam step shows the re-stitched
# panorama with the status bar back to "Ready", never a grey window.
. "$(dirname "$0")/screen.sh"
start_screen
village_in_result_view
MANUAL_SEAMS="1510 360"             # the result view's Manual seams button
FIRST_OVERLAP="634 346"             # inside the first overlap of the village panorama
DONE="1531 950"                     # Done in the fine-tune step
BACK=80x22+1355+940                 # the fine-tune step's Back; empty in the manual seam step
CANCEL=150x22+1436+901              # the manual seam step's Cancel; empty in the result view,
                                    # pale while the progress window is in front
STATUS=120x16+6+980                 # the status bar's text

click "$MANUAL_SEAMS"
# The manual seam step with a picture in it, in capture NAME.
manual_step_in() {
  ! below "$(spread_of "$1" "$CANCEL")" 0.09 && below "$(spread_of "$1" "$BACK")" 0.02 &&
    ! below "$(spread_of "$1" "$PREVIEW")" 0.1
}
manual_step_shown() { capture manual && manual_step_in manual; }
wait_until 20 "the manual seam step shows the panorama" manual_step_shown
click "$FIRST_OVERLAP"
fine_tune_shown() { capture fine_tune && ! below "$(spread_of fine_tune "$BACK")" 0.05; }
wait_until 20 "the fine-tune step shows its Back button" fine_tune_shown
click "$DONE"
# The progress window closes on the manual seam step with the re-stitched panorama (its
# buttons drawn active again), and "Ready" as the result view showed it.
fine_tune_left() { capture after && manual_step_in after; }
wait_until 60 "the manual seam step shows the re-stitched panorama" fine_tune_left
below "$(distance_between after result "$STATUS")" 0.05 || fail "the status bar does not read Ready"
