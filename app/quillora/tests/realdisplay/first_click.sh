#!/usr/bin/env bash
# A click on a Quillora window that does not have the keyboard focus is acted on, as in other
# X11 programs: on the photo step's folder tree, on the menu bar and on a dialog's button, each
# time right after another program's window took the focus.
. "$(dirname "$0")/screen.sh"
start_screen
photos_folder "$TESTDATA"/panorama/slope/*.jpg
start_quillora
# One click on the Photos row (start_quillora left the focus elsewhere) shows its photos.
open_photos_folder once

focus_elsewhere
click "25 10"
menu_open() { capture menu && ! below "$(distance_between menu thumbnails "$FILE_MENU")" 0.05; }
wait_until 10 "one click opened the File menu" menu_open
click "25 10"
menu_closed() { capture menu_closed && below "$(distance_between menu_closed thumbnails "$FILE_MENU")" 0.02; }
wait_until 10 "a second click closed the File menu" menu_closed

# File > Open Panorama...: its Cancel button, clicked once after the focus went elsewhere.
open_panorama_dialog thumbnails
focus_elsewhere
click "923 683"  # Cancel
dialog_closed() { capture dialog_closed && below "$(distance_between dialog_closed thumbnails "$OPEN_DIALOG")" 0.02; }
wait_until 10 "one click on Cancel closed the open dialog" dialog_closed
