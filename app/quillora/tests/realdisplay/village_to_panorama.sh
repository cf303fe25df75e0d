#!/usr/bin/env bash
# Started with the village photos, the program stitches them by itself (the automatic mode) and
# the result view shows the panorama within 60 s, with nothing but the wall clock moving it.
. "$(dirname "$0")/screen.sh"
start_screen
start_quillora "$TESTDATA"/panorama/village/*.jpg
wait_until 60 "the panorama is in the result view" result_view_shown
echo "the panorama showed after $SECONDS s"
