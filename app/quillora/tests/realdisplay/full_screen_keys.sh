#!/usr/bin/env bash
# Full screen covers the whole screen, the strip of the result view's status line too; in its
# 360-degree view, after a click on the picture, the Right arrow turns the view and "+" zooms in
# as the tool bar's buttons do.
. "$(dirname "$0")/screen.sh"
start_screen
village_in_result_view
capture before
click "$FULL_SCREEN"
BOTTOM=1600x22+0+978
full_screen() {
  capture viewer && ! below "$(distance_between viewer before 1600x1000+0+0)" 0.1 &&
    ! below "$(distance_between viewer before "$BOTTOM")" 0.1
}
wait_until 20 "the viewer covers the screen, its bottom strip too" full_screen
# The tools show while the mouse moves over the lower left corner; 360° turns the view.
xdotool mousemove --sync 100 850 sleep 0.3 mousemove --sync 110 860
tools_shown() { capture tools && below "$(distance_to tools 310x32+12+797 expected/viewer_tools.png)" 0.05; }
wait_until 10 "the viewer's tools are shown" tools_shown
PICTURE=1600x600+0+100
click "170 813"
turning() { capture turning && ! below "$(distance_between turning tools "$PICTURE")" 0.05; }
wait_until 10 "the 360-degree view is shown" turning
click "800 400"
capture clicked
xdotool key Right
turned() { capture turned && ! below "$(distance_between turned clicked "$PICTURE")" 0.02; }
wait_until 10 "the Right arrow turned the view" turned
xdotool key plus
zoomed() { capture zoomed && ! below "$(distance_between zoomed turned "$PICTURE")" 0.02; }
wait_until 10 "the + key zoomed in" zoomed
