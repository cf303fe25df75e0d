#!/usr/bin/env bash
# Started with the village photos, the program stitches them by itself (the automatic mode) and
# the result view shows the panorama within 60 s, with nothing but the wall clock moving it.
. "$(dirname "$0")/screen.sh"
start_screen
start_quillora "$TESTDATA"/panorama/village/*.jpg
started=$SECONDS
result_shown() {
  capture result
  # The result view's picture fills its area (the photo step has no picture there), and the
  # side bar holds the result view's buttons.
  below 0.08 "$(distance_to result "$ACTIONS" expected/result_actions.png)" &&
    ! below 0.1 "$(spread_of result "$PREVIEW")"
}
wait_until 60 "the panorama is in the result view" result_shown
echo "the panorama showed after $((SECONDS - started)) s"
