#!/usr/bin/env bash
# Two photos opened with the program from two folders, the first folder holding a photo of the
# same name as the second one: the order step shows the two photos given, the second folder's
# river2.jpg and not the first folder's, before anything is stitched. With BROWSER=1 the program
# starts as a new user's does, in the media browser, to the same end.
. "$(dirname "$0")/screen.sh"
start_screen
mkdir -p "$HOME/Pictures" "$HOME/riverset" "$HOME/other"
cp "$TESTDATA/panorama/slope/image02.jpg" "$HOME/riverset/river1.jpg"
cp "$TESTDATA/panorama/slope/image04.jpg" "$HOME/riverset/river2.jpg"
cp "$TESTDATA/panorama/slope/image01.jpg" "$HOME/other/river2.jpg"
# The inside of a photo as the order step's large strip shows it (628 x 471 a cell).
for name in riverset/river1 riverset/river2 other/river2; do
  convert "$HOME/$name.jpg" -resize 628x471! -crop 600x440+10+10 +repage "${FAST_PNG[@]}" \
    "$OUT/${name//\//_}.png"
done
FIRST_CELL=600x440+21+175
SECOND_CELL=600x440+653+175
"start_quillora${BROWSER:+_in_browser}" "$HOME/riverset/river1.jpg" "$HOME/other/river2.jpg"
shows() { below "$(distance_to order "$1" "$OUT/$2.png")" 0.05; }
both_shown() { capture order && shows "$FIRST_CELL" riverset_river1 && shows "$SECOND_CELL" other_river2; }
wait_until 60 "the order step shows river1.jpg and the other folder's river2.jpg" both_shown
shows "$SECOND_CELL" riverset_river2 && fail "the first folder's river2.jpg is shown"
true
