#!/usr/bin/env bash
# A copy of the program without its print plug-in: the result view's Print... opens the print
# step with the panorama, whose status line says that printing is not available and why; the
# step's Print... says it again in a box, and OK closes it. Snapshot:
# snapshots/print_without_plugin.png.
. "$(dirname "$0")/screen.sh"
start_screen
# Linked files but for PlugIns/Print.bundle, so the built program stays as it is.
rm -rf "$OUT/Quillora.app"
cp -al "$(dirname "$QUILLORA")/../.." "$OUT/Quillora.app"
rm -rf "$OUT/Quillora.app/Contents/PlugIns/Print.bundle"
QUILLORA="$OUT/Quillora.app/Contents/MacOS/$(basename "$QUILLORA")"
village_in_result_view

PRINT="1510 296"          # Print... in the result view and, at the same place, in the print step
OK="953 569"              # the box's OK
STATUS=600x22+0+976       # the status line's words
BOX=400x140+600+448       # the box's icon, words and OK
SHEET=1000x700+150+120    # the middle of the preview, where the panorama shows

step_shown() {
  capture print_step && below "$(distance_to print_step "$STATUS" expected/print_not_available_status.png)" 0.05 &&
    ! below "$(spread_of print_step "$SHEET")" 0.1
}
click "$PRINT"
wait_until 30 "the print step opens and says why it cannot print" step_shown

told() { capture print_box && below "$(distance_to print_box "$BOX" expected/print_not_available_box.png)" 0.05; }
click "$PRINT"
wait_until 20 "Print... says again why it cannot print" told

closed() { capture closed && below "$(distance_between closed print_step 1600x900+0+40)" 0.01; }
click "$OK"
wait_until 20 "OK closes the box" closed
echo "status line at $(distance_to print_step "$STATUS" expected/print_not_available_status.png)," \
  "box at $(distance_to print_box "$BOX" expected/print_not_available_box.png) from the expected words"
