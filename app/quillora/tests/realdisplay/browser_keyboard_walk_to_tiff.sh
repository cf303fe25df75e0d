#!/usr/bin/env bash
# From a new user's start to a saved TIFF with the keyboard alone, Pictures holding only a folder
# of the five slope photos: after the program starts the pointer is never moved or clicked.
# Alt+Tab brings the window forward, Tab goes to the media browser's grid, whose first cell is
# the folder, Return opens it, Ctrl+A ticks its photos and Return stitches them; the File menu's
# Save As... then saves a TIFF as in the folder mode.
. "$(dirname "$0")/screen.sh"
. "$(dirname "$0")/keys_to_saved_tiff.sh"
start_screen
start_browser_with_slope_folder
# The program activates its main window once, as it first shows it; asked after the photo step
# is drawn, this activation comes after the program's (see keyboard_walk_to_tiff.sh).
xdotool windowactivate --sync "$elsewhere_window"

changed() { ! below "$(distance_between "$1" "$2" "$3")" "$4"; }
focused_on_quillora() { [ "$(xdotool getwindowfocus getwindowname)" = Quillora ]; }
xdotool key alt+Tab
wait_until 10 "Alt+Tab gave Quillora the keyboard" focused_on_quillora

# The first stop is the browser's Up, the second its grid.
xdotool key Tab Tab Return
wait_until 30 "Tab to the grid and Return opened the folder" folder_photos_shown thumbnails

STATUS=400x16+0+980  # the status bar's text
xdotool key ctrl+a
ticked_photos_to_saved_tiff
