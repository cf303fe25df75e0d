#!/usr/bin/env bash
# The File menu opened in the photo step shows the commands the step cannot run greyed (Open
# Video..., Save As..., Print...) and the ones it can run (Open Panorama...) in black.
. "$(dirname "$0")/screen.sh"
start_screen
mkdir -p "$HOME/Pictures"
start_quillora
wait_until 30 "the photo step is ready" photo_step_ready_in_pictures
click "25 10"
menu_open() { capture menu && ! below "$(distance_between menu start "$FILE_MENU")" 0.05; }
wait_until 10 "the File menu is open" menu_open
# The darkest ink of an item's row: black text is near 0, greyed text much lighter.
darkest() { convert "$OUT/menu.png" -crop "$1" +repage -colorspace gray -format '%[fx:minima]' info:; }
OPEN_PANORAMA=150x14+28+45
OPEN_VIDEO=150x14+28+65
below "$(darkest "$OPEN_PANORAMA")" 0.3 || fail "Open Panorama... is not drawn enabled"
below "$(darkest "$OPEN_VIDEO")" 0.5 && fail "Open Video... is not drawn disabled"
echo "Open Panorama... ink $(darkest "$OPEN_PANORAMA"), Open Video... ink $(darkest "$OPEN_VIDEO")"
