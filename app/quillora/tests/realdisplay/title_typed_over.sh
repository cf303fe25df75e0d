#!/usr/bin/env bash
# In the edit step one click selects the title, and typing replaces it: the first key opens the
# text dialog with that key in place of the title, the rest follow it there, and OK puts the
# new title on the picture.
. "$(dirname "$0")/screen.sh"
start_screen
village_in_result_view
click "1510 328"  # Edit
TITLE=180x14+630+863           # inside the frame drawn round the title while it is active
edit_step_shown() { capture edit && ! below "$(spread_of edit "$TITLE")" 0.05; }
wait_until 30 "the edit step shows the title's placeholder" edit_step_shown
click "723 869"
xdotool key --delay 80 V
wait_until 20 "a key typed on the selected title opens the text dialog" dialog_window
xdotool windowactivate --sync "$(dialog_window)"
capture dialog_opened
xdotool type --delay 50 "illage at night"
FIELD=240x60+700+520
typed() { capture typed && ! below "$(distance_between dialog_opened typed "$FIELD")" 0.01; }
wait_until 10 "the typed title shows in the dialog" typed
click "948 638"  # OK
dialog_closed() { ! dialog_window; }
wait_until 10 "OK closes the text dialog" dialog_closed
retitled() { capture retitled && ! below "$(distance_between edit retitled "$TITLE")" 0.05; }
wait_until 10 "the new title is on the picture" retitled
