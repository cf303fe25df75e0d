#!/usr/bin/env bash
# Full screen opens the viewer over the whole screen, its tools' labels read over the picture,
# its "+" zooms in and its Close brings the result view back as it was.
. "$(dirname "$0")/screen.sh"
start_screen
village_in_result_view
capture before
click "$FULL_SCREEN"
full_screen() { capture viewer && ! below "$(distance_between viewer before 1600x1000+0+0)" 0.1; }
wait_until 20 "the viewer covers the screen" full_screen
# The viewer's tools show while the mouse moves over its lower left corner.
xdotool mousemove --sync 100 850 sleep 0.3 mousemove --sync 110 860
tools_shown() { capture tools && below "$(distance_to tools 310x32+12+797 expected/viewer_tools.png)" 0.05; }
wait_until 10 "the viewer's tools are shown" tools_shown
# Their labels ("1:1", "360°") read over any picture: at least 4.5:1 against what lies behind.
for label in 40x18+100+804 40x18+166+804; do
  ratio=$(contrast_in tools "$label")
  echo "label contrast $ratio:1"
  below "$ratio" 4.5 && fail "a tool label has a contrast of only $ratio:1"
done
xdotool mousemove --sync 57 813 click 1
zoomed() { capture zoomed && ! below "$(distance_between zoomed tools 1600x700+0+0)" 0.05; }
wait_until 10 "the viewer zoomed in" zoomed
xdotool mousemove --sync 296 813 click 1 mousemove --sync 800 990
closed() { capture closed && below "$(distance_between closed before 1600x1000+0+0)" 0.02; }
wait_until 10 "the result view is back as it was" closed
