#!/usr/bin/env bash
# From the start to a saved TIFF with the keyboard alone: after the program starts the pointer
# is never moved or clicked. Alt+Tab brings the window forward, Tab goes to the folder tree and
# Up to the Photos folder above Pictures, Tab to the photo grid, Ctrl+A ticks every photo and
# Return stitches them; F10 opens the File menu, the arrows go to Save As... and Return opens
# the Save dialog, where Tab goes to Format, the arrows to TIFF and Return saves.
. "$(dirname "$0")/screen.sh"
. "$(dirname "$0")/keys_to_saved_tiff.sh"
start_screen
photos_folder "$TESTDATA"/panorama/slope/*.jpg
start_quillora
wait_until 30 "the photo step shows the empty Pictures folder" photo_step_ready_in_pictures
# The program activates its main window once, as it first shows it; on a loaded machine the
# window manager may act on that after start_quillora gave the focus away, and Alt+Tab would then
# take it from Quillora. Asked after the photo step is drawn, this activation comes after the
# program's.
xdotool windowactivate --sync "$elsewhere_window"

changed() { ! below "$(distance_between "$1" "$2" "$3")" "$4"; }
focused_on_quillora() { [ "$(xdotool getwindowfocus getwindowname)" = Quillora ]; }
xdotool key alt+Tab
wait_until 10 "Alt+Tab gave Quillora the keyboard" focused_on_quillora

# The ring on the tree, then the row above the selected one.
xdotool key Tab Up
thumbnails_shown() { capture thumbnails && ! below "$(spread_of thumbnails "$GRID")" 0.1; }
wait_until 30 "Tab and Up opened the Photos folder" thumbnails_shown

STATUS=400x16+0+980  # the status bar's text
xdotool key Tab ctrl+a
ticked_photos_to_saved_tiff
