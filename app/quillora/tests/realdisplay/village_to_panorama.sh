#!/usr/bin/env bash
# Started with the village photos, the program stitches them by itself (the automatic mode),
# its progress bar filling as it goes, and the result view shows the panorama within 60 s, with
# nothing but the wall clock moving it.
. "$(dirname "$0")/screen.sh"
start_screen
start_quillora "$TESTDATA"/panorama/village/*.jpg

# Meanwhile the progress window's bar fills with the fraction: part of it is filled, and later
# more of it.
BAR_AREA=380x80+590+460  # around the bar of the progress window, centred on the screen
# The share of the bar's length filled in the last capture of NAME (0 when no bar shows).
filled_share() {
  local pixels
  pixels=$(convert "$OUT/$1.png" -crop "$BAR_AREA" +repage -fuzz 6% -fill black +opaque '#3875d7' \
    -fill white -opaque '#3875d7' -format '%[fx:mean*w*h]' info:)
  awk -v p="$pixels" 'BEGIN { printf "%.3f\n", p / (328 * 12) }'
}
partly_filled() {
  capture "$1" || return 1
  local share
  share=$(filled_share "$1")
  awk -v s="$share" 'BEGIN { exit !(s > 0.03 && s < 0.97) }'
}
wait_until 60 "the progress bar is partly filled" partly_filled progress
first=$(filled_share progress)
fuller() { partly_filled later && awk -v a="$(filled_share later)" -v b="$first" 'BEGIN { exit !(a > b) }'; }
wait_until 60 "the progress bar fills further" fuller
echo "the bar was filled to $first, then to $(filled_share later)"

wait_until 60 "the panorama is in the result view" result_view_shown
echo "the panorama showed after $SECONDS s"
