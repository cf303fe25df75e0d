#!/usr/bin/env bash
# Started with the village photos, the program stitches them by itself (the automatic mode),
# its progress bar filling as it goes, and the result view shows the panorama within 60 s, with
# nothing but the wall clock moving it: upright and in its colours, as its result file holds it.
. "$(dirname "$0")/screen.sh"
start_screen
own_tmpdir
start_quillora_slowly "$TESTDATA"/panorama/village/*.jpg

# Meanwhile the progress window's bar fills with the fraction: part of it is filled, and later
# more of it.
BAR_AREA=380x80+590+460  # around the bar of the progress window, centred on the screen
# The share of the bar's length filled in the last capture of NAME (0 when no bar shows).
filled_share() { bar_share "$1" "$BAR_AREA"; }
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
full_speed

wait_until 60 "the panorama is in the result view" result_view_shown
echo "the panorama showed after $SECONDS s"

# The picture on screen is the result file's, scaled to fit: found where the view's grey
# background ends, it is near the file's picture at that size (one upside down or with red and
# blue swapped is far from it: 0.37 and 0.17, against 0.09 with the crop marquee and the
# dimmed border over it).
VIEW_AREA=1400x868+12+60  # the result view's picture area, inside its frame
result_file=$(find "$TMPDIR" -name Result.BMP | head -1)
[ -n "$result_file" ] || fail "the result file was not written"
shown=$(convert "$OUT/result.png" -crop "$VIEW_AREA" +repage -fuzz 3% -format '%@' info:)
[[ "$shown" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "no picture found in the view: '$shown'"
convert "$result_file" -resize "${BASH_REMATCH[1]}x${BASH_REMATCH[2]}!" "${FAST_PNG[@]}" "$OUT/result_file.png"
picture_on_screen=$((12 + BASH_REMATCH[3])),$((60 + BASH_REMATCH[4]))
geometry="${BASH_REMATCH[1]}x${BASH_REMATCH[2]}+${picture_on_screen%,*}+${picture_on_screen#*,}"
# compare ends in failure for pictures that differ at all: the measure is judged below.
distance=$(distance_to result "$geometry" "$OUT/result_file.png" || true)
echo "the picture shown at $geometry is $distance from the result file"
below "$distance" 0.12 || fail "the view does not show the result file's picture ($distance)"
