#!/usr/bin/env bash
# The Save dialog by keyboard alone: Tab goes round from the name field to the Format
# drop-down (the ring shows on it), Space opens its list, the arrows go to TIFF, Return
# chooses it, and Return again (on the closed drop-down, the dialog's) saves the panorama as a
# .TIF.
. "$(dirname "$0")/screen.sh"
start_screen
village_in_result_view
open_save_dialog
FORMAT=336x34+688+397       # the Format drop-down with the ring around it
FORMAT_LIST=320x120+696+426  # below it, where its list opens
capture before_tabs
# From the name field: Browse..., Cancel, Save, then round to Format.
xdotool key Tab Tab Tab Tab
format_focused() { capture focused && ! below "$(distance_between focused before_tabs "$FORMAT")" 0.01; }
wait_until 10 "Tab brought the ring to the Format drop-down" format_focused
xdotool key space
list_open() { capture list && ! below "$(distance_between list focused "$FORMAT_LIST")" 0.05; }
wait_until 10 "Space opened the format list" list_open
xdotool key Down Down Up  # TIFF is the second format
moved() { capture tiff && ! below "$(distance_between tiff list "$FORMAT_LIST")" 0.01; }
wait_until 10 "the arrows moved in the list" moved
xdotool key Return
list_closed() { capture chosen && ! below "$(distance_between chosen tiff "$FORMAT_LIST")" 0.05; }
wait_until 10 "Return chose the format and closed the list" list_closed
xdotool key Return
saved() { [ -n "$(find "$HOME/Pictures" -name '*.TIF' -size +0)" ]; }
wait_until 60 "the panorama is saved as a .TIF" saved
[ -z "$(find "$HOME/Pictures" -name '*.JPG')" ] || fail "a JPEG was saved too: $(ls "$HOME/Pictures")"
file_type=$(identify -format '%m' "$(find "$HOME/Pictures" -name '*.TIF' | head -1)")
[ "$file_type" = TIFF ] || fail "the .TIF file holds $file_type"
echo "saved as $(ls "$HOME/Pictures")"
