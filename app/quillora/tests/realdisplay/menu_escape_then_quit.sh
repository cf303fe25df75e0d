#!/usr/bin/env bash
# A menu opened by a click on the bar and closed with Escape gives the keyboard back to the
# main window: Ctrl+Q then ends the program at once.
. "$(dirname "$0")/screen.sh"
start_screen
mkdir -p "$HOME/Pictures"
# The program ends by itself here: the system's D-Bus and X libraries that SDL loads keep blocks
# at exit, which the leak checker of a sanitised build would count against it.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

quillora_gone() {
  local state
  state=$(ps -o stat= -p "$quillora_pid" 2>/dev/null) || return 0
  [[ $state == Z* ]]
}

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
wait_until 24 "Ctrl+Q after the menu closed ended Quillora" quillora_gone
wait "$quillora_pid" || fail "Quillora ended with status $?"
quillora_pid=
