#!/usr/bin/env bash
# Started as a new user starts it, with Pictures holding only a folder of the five slope photos:
# the media browser shows the folder as its first cell, a double click opens it, Ctrl+A ticks
# the five photos, the status bar counts them and Next stitches them into the result view.
. "$(dirname "$0")/screen.sh"
start_screen
start_browser_with_slope_folder

xdotool mousemove --sync 84 139 click --repeat 2 --delay 80 1 mousemove --sync 800 990
wait_until 30 "a double click opened the folder and its photos are shown" folder_photos_shown photos

STATUS=400x16+0+980  # the status bar's text
xdotool key ctrl+a
counted() { capture counted && ! below "$(distance_between photos counted "$STATUS")" 0.01; }
wait_until 10 "Ctrl+A ticked the photos and the status bar counts them" counted

click "$NEXT_OR_STITCH"
wait_until 120 "Next stitched the five photos into the result view" result_view_shown
echo "the folder cell opened with a double click; Ctrl+A and Next stitched its photos"
