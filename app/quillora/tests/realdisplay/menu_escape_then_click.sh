#!/usr/bin/env bash
# A menu closed with Escape leaves the next click to act: File, Escape, then one click on
# Straighten opens the straighten panel.
. "$(dirname "$0")/screen.sh"
start_screen
village_in_result_view
capture before_menu
file_menu_clicked_open_and_escaped before_menu
click "$STRAIGHTEN"
# One click, not given again: the panel is drawn once its angle reads where the view was flat.
panel_shown() { capture angle && ! below "$(spread_of angle "$ANGLE")" 0.05; }
wait_until 20 "the one click on Straighten opened its panel" panel_shown
