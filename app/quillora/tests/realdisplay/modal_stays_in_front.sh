#!/usr/bin/env bash
# A modal dialog stays in front of the main window: a click on the main window while the save
# dialog is open leaves the dialog where it was, on top, and the panorama untouched behind it.
. "$(dirname "$0")/screen.sh"
start_screen
start_quillora "$TESTDATA"/panorama/village/*.jpg
wait_until 60 "the panorama is in the result view" result_view_shown
click "1511 265"  # Save...
# The dialog's window on screen, and drawn: two captures in a row the same.
dialog_open() {
  [ "$(xdotool search --onlyvisible --pid "$quillora_pid" 2>/dev/null | wc -l)" -ge 2 ] || return 1
  capture settling && capture dialog && below "$(distance_between settling dialog 1600x1000+0+0)" 0.001
}
wait_until 20 "the save dialog is open" dialog_open
xdotool mousemove --sync 300 500 click 1 mousemove --sync 800 990
capture clicked
below "$(distance_between clicked dialog 1600x1000+0+0)" 0.01 || fail "the click on the main window changed the screen"
