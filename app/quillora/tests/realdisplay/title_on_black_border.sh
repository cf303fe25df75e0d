#!/usr/bin/env bash
# The stitched village (cropped, as it arrives) goes to the edit step; the title is typed while
# the border is white, then the black border is chosen and the copyright line ticked. The title
# and the copyright line stand out from the black border by 3:1 or more on the screen and in
# the saved JPEG.
. "$(dirname "$0")/screen.sh"
start_screen
village_in_result_view
click "1510 328"  # Edit
SWATCH=36x10+1545+224          # the border's colour swatch right of its check box
TITLE=180x14+630+863           # inside the frame drawn round the title while it is active
COPYRIGHT=240x12+946+822       # inside the frame round the copyright line, in the lower right
edit_step_shown() {
  capture edit && below "$(spread_of edit "$SWATCH")" 0.01 && ! below "$(spread_of edit "$TITLE")" 0.05
}
wait_until 30 "the edit step shows the white border with the title's placeholder" edit_step_shown

xdotool mousemove --sync 723 869 click --repeat 2 --delay 80 1 mousemove --sync 800 990
wait_until 20 "a double click on the title opens the text dialog" dialog_window
xdotool windowactivate --sync "$(dialog_window)"
capture text_dialog
xdotool type --delay 50 "Village at night"
typed() { capture typed && ! below "$(distance_between text_dialog typed 240x60+700+520)" 0.01; }
wait_until 10 "the typed title shows in the dialog" typed
click "948 638"  # OK
dialog_closed() { ! dialog_window; }
wait_until 10 "OK closes the text dialog" dialog_closed

click "1563 229"  # the swatch opens the palette
PALETTE=150x110+1430+236
palette_open() { capture palette && ! below "$(distance_between edit palette "$PALETTE")" 0.1; }
wait_until 10 "the palette opens" palette_open
click "1569 256"  # black, the fourth cell of the first row
swatch_black() {
  capture chosen && below "$(convert "$OUT/chosen.png" -crop "$SWATCH" +repage -format '%[fx:maxima]' info:)" 0.1 &&
    below "$(distance_between edit chosen "$PALETTE")" 0.1
}
wait_until 10 "the palette closes with the swatch black" swatch_black
click "1443 317"  # Copyright line
copyright_shown() { capture black_border && ! below "$(spread_of black_border "$COPYRIGHT")" 0.05; }
wait_until 10 "the copyright line shows" copyright_shown
title_contrast=$(contrast_in black_border "$TITLE")
copyright_contrast=$(contrast_in black_border "$COPYRIGHT")
echo "on the screen: the title stands out by $title_contrast, the copyright line by $copyright_contrast"
! below "$title_contrast" 3 || fail "the title is lost in the black border on the screen"
! below "$copyright_contrast" 3 || fail "the copyright line is lost in the black border on the screen"

click "1509 410"  # Save...
EXPORT_DIALOG=400x200+580+400
export_open() { capture export && ! below "$(distance_between black_border export "$EXPORT_DIALOG")" 0.05; }
wait_until 20 "the export dialog opens" export_open
save_panorama_jpg "the framed panorama"
# The lower band of a wide picture is an eighth of its height: the title in its middle third,
# the copyright line in its upper half on the right.
band=$((height / 8))
title_contrast=$(contrast_in saved "$((width * 3 / 10))x$((band * 3 / 4))+$((width * 35 / 100))+$((height - band * 3 / 4))")
copyright_contrast=$(contrast_in saved "$((width * 3 / 10 - band / 2))x$((band / 2))+$((width * 7 / 10))+$((height - band))")
echo "in the saved JPEG: the title stands out by $title_contrast, the copyright line by $copyright_contrast"
! below "$title_contrast" 3 || fail "the title is lost in the black border of the saved JPEG"
! below "$copyright_contrast" 3 || fail "the copyright line is lost in the black border of the saved JPEG"
convert "$OUT/saved.png" -resize 800x "${FAST_PNG[@]}" "$OUT/saved_small.png"
