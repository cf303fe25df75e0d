#!/usr/bin/env bash
# Six scans of one photo, laid unevenly (each row and column a little offset, so the mosaic's
# outline has notches), are stitched in the tile mode; the result view's automatic crop and the
# saved JPEG hold no empty canvas: no black wedge along any edge of the crop.
. "$(dirname "$0")/screen.sh"
start_screen
mkdir -p "$HOME/Pictures" "$HOME/Photos"
convert "$TESTDATA/panorama/slope/image02.jpg" -resize 1200x900! "${FAST_PNG[@]}" "$OUT/whole.png"
# left and top of each 480 x 400 scan of the detailed lower part: the upper row, then the
# lower one
scans=("0 250" "350 270" "720 260" "30 480" "370 500" "700 490")
for i in "${!scans[@]}"; do
  read -r left top <<<"${scans[$i]}"
  convert "$OUT/whole.png" -crop "480x400+$left+$top" +repage -quality 95 "$HOME/Photos/scan$((i + 1)).jpg"
done
start_quillora
click "800 990"
open_photos_folder
click "1396 186"  # Tiles
click "800 600"   # beside the photos: the grid takes the keys
xdotool key ctrl+a
click "$NEXT_OR_STITCH"
TILE_BOARD=800x500+200+150
board_shown() { capture board && ! below "$(distance_between thumbnails board "$TILE_BOARD")" 0.1; }
wait_until 30 "the tile step shows the scans" board_shown
click "$NEXT_OR_STITCH"  # Stitch
wait_until 180 "the mosaic is in the result view" result_view_shown

# The share of a part of a capture that is black, as empty canvas is (JPEG noise allowed).
black_share() {
  convert "$OUT/$1.png" -crop "$2" +repage -colorspace gray -threshold 3% -negate -format '%[fx:mean]' info:
}
# Just inside the crop box drawn over the mosaic (its white frame), along each of its edges.
for edge in 1330x16+56+146 1330x16+56+826 16x690+56+146 16x690+1370+146; do
  share=$(black_share result "$edge")
  echo "black on the screen along $edge: $share"
  below "$share" 0.01 || fail "the crop box holds empty canvas along $edge on the screen"
done
click "1511 265"  # Save...
DIALOG=440x260+580+370
dialog_open() { capture dialog && ! below "$(distance_between result dialog "$DIALOG")" 0.05; }
wait_until 20 "the save dialog is open" dialog_open
save_panorama_jpg "the mosaic"
echo "the saved mosaic is $width x $height"
strip=$((width / 40 + 1))
for edge in "${width}x$strip+0+0" "${width}x$strip+0+$((height - strip))" "${strip}x$height+0+0" \
  "${strip}x$height+$((width - strip))+0"; do
  share=$(black_share saved "$edge")
  echo "black along $edge: $share"
  below "$share" 0.01 || fail "the saved mosaic holds empty canvas along $edge"
done
convert "$OUT/saved.png" -resize 600x "${FAST_PNG[@]}" "$OUT/saved_small.png"
