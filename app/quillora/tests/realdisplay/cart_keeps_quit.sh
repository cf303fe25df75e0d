#!/usr/bin/env bash
# In the cart (the photo step's Order prints, against a local order server) the File menu
# greys every item but Quit Quillora, and Quit closes the program.
. "$(dirname "$0")/screen.sh"
start_screen
mkdir -p "$HOME/Pictures"
use_local_order_server
quillora_ends_by_itself
start_quillora
click "800 990"  # the window takes the focus if the window manager did not give it
wait_until 30 "the photo step is ready" photo_step_ready_in_pictures
click "1488 315"  # Order prints
# "Orders" and the cart's list where the folder path and the grid begin, right of the folder
# tree: its rows move while the tests beside make folders on the way to $HOME.
CART=1390x100+210+45
cart_shown() { capture cart && ! below "$(distance_between start cart "$CART")" 0.05; }
wait_until 60 "the cart is shown" cart_shown

menu_open() { capture menu && ! below "$(distance_between menu cart "$FILE_MENU")" 0.05; }
# File; a press the menu bar takes only as focus leaves it closed, and a second one opens it.
click "25 10"
for _ in $(seq 10); do menu_open && break; sleep 0.5; done
menu_open || click "25 10"
wait_until 10 "the File menu is open" menu_open
# The darkest ink of an item's row: black text is near 0, greyed text much lighter.
darkest() { convert "$OUT/menu.png" -crop "$1" +repage -colorspace gray -format '%[fx:minima]' info:; }
OPEN_PANORAMA=150x14+28+45
QUIT=150x14+28+206
below "$(darkest "$OPEN_PANORAMA")" 0.5 && fail "Open Panorama... is not greyed in the cart"
below "$(darkest "$QUIT")" 0.3 || fail "Quit Quillora is greyed in the cart"
click "60 213"
wait_until_quillora_ended 20 "Quit ends the program"
echo "Quit Quillora ink $(darkest "$QUIT"), Open Panorama... ink $(darkest "$OPEN_PANORAMA")"
