#!/usr/bin/env bash
# A menu opened by a click on the bar and closed with Escape gives the keyboard back to the
# main window: Ctrl+Q then ends the program at once.
. "$(dirname "$0")/screen.sh"
start_screen
mkdir -p "$HOME/Pictures"
quillora_ends_by_itself

start_quillora
wait_until 30 "the photo step is ready" photo_step_ready_in_pictures
capture before_menu
click "25 10"
menu_open() { capture menu && ! below "$(distance_between menu before_menu "$FILE_MENU")" 0.05; }
wait_until 10 "the File menu is open" menu_open
xdotool key Escape
menu_closed() { capture closed && below "$(distance_between closed before_menu "$FILE_MENU")" 0.02; }
wait_until 10 "Escape closed the File menu" menu_closed
xdotool key ctrl+q
wait_until_quillora_ended 24 "Ctrl+Q after the menu closed ended Quillora"
