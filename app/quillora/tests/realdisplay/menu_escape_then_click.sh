#!/usr/bin/env bash
# A menu closed with Escape leaves the next click to act: File, Escape, then one click on
# Straighten opens the straighten panel.
. "$(dirname "$0")/screen.sh"
start_screen
village_in_result_view
capture before_menu
click "25 10"
menu_open() { capture menu && ! below "$(distance_between menu before_menu "$FILE_MENU")" 0.05; }
wait_until 10 "the File menu is open" menu_open
xdotool key Escape
menu_closed() { capture closed && below "$(distance_between closed before_menu "$FILE_MENU")" 0.02; }
wait_until 10 "Escape closed the File menu" menu_closed
click "$STRAIGHTEN"
# One click, not given again: the panel is drawn once its angle reads where the view was flat.
panel_shown() { capture angle && ! below "$(spread_of angle "$ANGLE")" 0.05; }
wait_until 20 "the one click on Straighten opened its panel" panel_shown
