#!/usr/bin/env bash
# In the result view, Straighten and ten clicks on the clockwise button turn the panorama by
# 1.0 degree, as the panel shows.
. "$(dirname "$0")/screen.sh"
start_screen
start_quillora "$TESTDATA"/panorama/village/*.jpg
wait_until 60 "the panorama is in the result view" result_view_shown
turn_one_degree
turned() { capture straighten && below "$(distance_to straighten "$ANGLE" expected/angle_1_0.png)" 0.05; }
wait_until 10 "the angle reads 1.0" turned
