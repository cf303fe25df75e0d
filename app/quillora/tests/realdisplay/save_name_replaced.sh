#!/usr/bin/env bash
# The Save dialog opens with its proposed name selected in the focused name field: typing a new
# name replaces it, and Return saves the panorama under that name.
. "$(dirname "$0")/screen.sh"
start_screen
village_in_result_view
open_save_dialog
capture named_before
xdotool type --delay 50 river
NAME_FIELD=320x20+694+510
typed() { capture typed && ! below "$(distance_between named_before typed "$NAME_FIELD")" 0.01; }
wait_until 10 "the typed name shows" typed
xdotool key Return
saved() { [ -s "$HOME/Pictures/river.JPG" ]; }
wait_until 60 "the panorama is saved as river.JPG" saved
[ -z "$(find "$HOME/Pictures" -name '*Panorama*')" ] || fail "a file still carries the proposed name: $(ls "$HOME/Pictures")"
echo "saved as $(ls "$HOME/Pictures")"
