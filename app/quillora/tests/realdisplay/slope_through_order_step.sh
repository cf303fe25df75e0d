#!/usr/bin/env bash
# The five slope photos ticked in the horizontal mode: Next goes to the order step, and Stitch
# from there to the result view with the panorama.
. "$(dirname "$0")/screen.sh"
start_screen
photos_folder "$TESTDATA"/panorama/slope/*.jpg
start_quillora
open_photos_folder
click "1430 114"  # Horizontal
for x in 370 534 698 862 1026; do click "$x 90"; done  # each photo's tick box
capture ticked
click "$NEXT_OR_STITCH"
# The order step: the large strip fills the upper half where the photo step's grid was white
# below its one row of thumbnails (judged right of the folder tree, whose length depends on
# where the clone lies).
order_step_shown() { capture order && ! below "$(spread_of order 1100x300+240+300)" 0.1; }
wait_until 60 "the order step shows the photos" order_step_shown
# Stitch, clicked again as a person would when a loaded machine let the first click pass unseen:
# the progress window covers the middle of the strip once the stitch starts.
stitch_started() { capture stitching && ! below "$(distance_between stitching order 600x200+500+400)" 0.05; }
started=false
for _ in 1 2 3; do
  click "$NEXT_OR_STITCH"
  for _ in $(seq 20); do
    if stitch_started || result_view_shown; then started=true && break; fi
    sleep 0.5
  done
  [ "$started" = false ] || break
done
[ "$started" = true ] || fail "Stitch was not acted on"
wait_until 180 "the panorama is in the result view" result_view_shown
