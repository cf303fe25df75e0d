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
file_menu_clicked_open_and_escaped before_menu
xdotool key ctrl+q
wait_until_quillora_ended 24 "Ctrl+Q after the menu closed ended Quillora"
