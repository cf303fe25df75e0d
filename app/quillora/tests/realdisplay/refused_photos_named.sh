#!/usr/bin/env bash
# Photos of different sizes opened with the program are refused in a box that names the photo of
# the other size, with its size; OK leaves the photo step with its photos. Then photos from two
# folders opened with the program are both taken, shown in the order step and stitched into the
# result view.
. "$(dirname "$0")/screen.sh"
start_screen
mkdir -p "$HOME/Mixed" "$HOME/Left" "$HOME/Right"
cp "$TESTDATA"/panorama/slope/image01.jpg "$TESTDATA"/panorama/slope/image02.jpg \
  "$TESTDATA"/panorama/forest/image10.jpg "$HOME/Mixed/"
start_quillora "$HOME"/Mixed/*.jpg
# The message box is centred on the screen; its text lies right of its icon.
BOX_TEXT=336x76+658+455
BOX_OK="954 559"
box_shown() { capture refused && ! below "$(spread_of refused "$BOX_TEXT")" 0.05; }
wait_until 60 "the box naming the photo of another size shows" box_shown
click "$BOX_OK"
box_gone() { capture after_ok && ! below "$(distance_between after_ok refused "$BOX_TEXT")" 0.05; }
wait_until 10 "OK closes the box" box_gone
kill -KILL "$quillora_pid"
wait "$quillora_pid" 2>/dev/null || true

cp "$TESTDATA"/panorama/slope/image01.jpg "$HOME/Left/"
cp "$TESTDATA"/panorama/slope/image02.jpg "$HOME/Right/"
# The inside of each photo as the order step's large strip shows it (628 x 471 a cell).
for name in image01 image02; do
  convert "$TESTDATA/panorama/slope/$name.jpg" -resize 628x471! -crop 600x440+10+10 +repage "${FAST_PNG[@]}" \
    "$OUT/$name.png"
done
start_quillora "$HOME/Left/image01.jpg" "$HOME/Right/image02.jpg"
# Photos of several folders go to the order step, which shows them all; Stitch stitches them.
shows() { below "$(distance_to order "$1" "$OUT/$2.png")" 0.05; }
# In whichever order the step puts them.
FIRST_CELL=600x440+21+175
SECOND_CELL=600x440+653+175
both_in_order() {
  capture order && { { shows "$FIRST_CELL" image01 && shows "$SECOND_CELL" image02; } ||
    { shows "$FIRST_CELL" image02 && shows "$SECOND_CELL" image01; }; }
}
wait_until 60 "the order step shows the two photos of two folders" both_in_order
STITCH="1537 949"
click_until_taken "$STITCH" result_view_shown
wait_until 90 "the two photos of two folders are in the result view" result_view_shown
