#!/usr/bin/env bash
# The print settings of a panorama not yet in the cart (the result view's Order prints, against
# a local order server), the quantity raised to 2: Cart asks "Add this print to your cart before
# you open the cart?" with No and Yes, and No leaves the print settings as they were, the
# quantity still 2. Snapshot: snapshots/cart_question.png.
. "$(dirname "$0")/screen.sh"
start_screen
use_local_order_server
village_in_result_view

ORDER_PRINTS="1510 392"  # the result view's Order prints
PLUS="890 442"           # the print settings' quantity +
CART="1430 67"           # Cart, at the top right of the order screens
NO="776 569"             # the question's No
QUANTITY=60x24+828+430   # the quantity field with its - and + beside it
BELOW_RIGHT=580x460+1010+420  # the picture and the buttons of the result view, flat in the print settings
QUESTION=400x112+600+478 # the question's icon, words and buttons

# The print settings: the result view's picture and buttons are gone and the quantity field is
# drawn.
settings_shown() {
  capture settings && below "$(spread_of settings "$BELOW_RIGHT")" 0.02 &&
    ! below "$(spread_of settings "$QUANTITY")" 0.1
}
click "$ORDER_PRINTS"
wait_until 60 "the print settings are shown" settings_shown

raised() { capture raised && ! below "$(distance_between raised settings "$QUANTITY")" 0.02; }
click "$PLUS"
wait_until 10 "+ raises the quantity" raised

asked() { capture cart_question && below "$(distance_to cart_question "$QUESTION" expected/cart_question.png)" 0.05; }
click "$CART"
wait_until 20 "Cart asks whether to add the print first" asked

# No: the question goes and the print settings are as before it, the quantity still 2.
kept() { capture after_no && below "$(distance_between after_no raised 1600x900+0+40)" 0.01; }
click "$NO"
wait_until 20 "No leaves the print settings as they were" kept
echo "question at $(distance_to cart_question "$QUESTION" expected/cart_question.png) from the expected words;" \
  "after No $(distance_between after_no raised 1600x900+0+40) from the settings before Cart"
