#!/usr/bin/env bash
# The print settings' Frames on a desktop where no web browser opens the frame shop: a box says
# so and gives the shop's address; OK closes it on the print settings.
. "$(dirname "$0")/screen.sh"
start_screen
use_local_order_server
# A desktop opener that finds no program for any page.
mkdir -p "$HOME/bin"
printf '#!/bin/sh\nexit 3\n' >"$HOME/bin/xdg-open"
chmod +x "$HOME/bin/xdg-open"
export PATH="$HOME/bin:$PATH"
village_in_result_view
ORDER_PRINTS="1511 393"  # the result view's Order prints
click "$ORDER_PRINTS"
SETTINGS=600x150+10+440  # the print settings' sizes and finishes
FRAMES="783 627"
settings_shown() { capture settings && ! below "$(distance_between settings result "$SETTINGS")" 0.05; }
wait_until 60 "the print settings are shown" settings_shown
click "$FRAMES"
BOX=500x150+550+420  # the middle of the screen, where the box opens
box_shown() { capture box && ! below "$(distance_between box settings "$BOX")" 0.05; }
wait_until 20 "a box says the frame shop was not shown" box_shown
xdotool key Return
box_closed() { capture closed && below "$(distance_between closed settings "$BOX")" 0.02; }
wait_until 20 "OK closed the box on the print settings" box_closed
