#!/usr/bin/env bash
# The keyboard reaches the controls: Tab moves a visible ring through the photo step's
# controls and Shift+Tab brings it back; in File > Open Panorama... Tab moves the ring through
# the dialog, and Return with a name typed presses its default button, Open, which opens the
# photo in the result view.
. "$(dirname "$0")/screen.sh"
start_screen
photos_folder "$TESTDATA"/panorama/slope/*.jpg
start_quillora
open_photos_folder  # the click on Photos gives the window the focus, and the tree

# The pixels of the focus ring's colour in a part of a capture ($OUT/NAME.ring.png), the folder
# tree's rows left out: the tree lists the build's folders, where other tests come and go, and its
# selected row has that colour too. The ring round the tree lies on its edge, and is kept.
TREE_ROWS="rectangle 15,83 204,932"
ring_of() {
  convert "$OUT/$1.png" -fill black +opaque '#3875d7' -fill white -opaque '#3875d7' \
    -fill black -draw "$TREE_ROWS" -crop "$2" +repage "${FAST_PNG[@]}" "$OUT/$1.ring.png"
}
ring_pixels() { convert "$OUT/$1.ring.png" -colorspace gray -format '%[fx:round(mean*w*h)]' info:; }
# How many pixels of the ring differ between two captures whose rings were taken.
ring_change() { compare -metric AE "$OUT/$1.ring.png" "$OUT/$2.ring.png" null: 2>&1 || true; }
# Each Tab moves the ring within PART of the screen, where the ring then shows more than in the
# capture with no ring.
tab_through() {
  local prefix=$1 count=$2 baseline=$3 part=$4 previous=$3 i
  ring_of "$baseline" "$part"
  for i in $(seq 1 "$count"); do
    xdotool key Tab
    moved() { capture "$prefix$i" && ring_of "$prefix$i" "$part" && ! below "$(ring_change "$prefix$i" "$previous")" 20; }
    wait_until 10 "Tab $i moved the ring" moved
    [ "$(ring_pixels "$prefix$i")" -gt "$(ring_pixels "$baseline")" ] || fail "no ring shows after Tab $i"
    previous=$prefix$i
  done
}

capture no_ring
SCREEN=1600x1000+0+0
tab_through step_tab 8 no_ring "$SCREEN"
xdotool key shift+Tab
back() { capture step_back && ring_of step_back "$SCREEN" && below "$(ring_change step_back step_tab7)" 5; }
wait_until 10 "Shift+Tab brought the ring back" back

# The dialog: the ring walks its controls too (judged in the dialog: the File menu it was chosen
# from may still show in the capture that found it open).
open_panorama_dialog thumbnails
tab_through dialog_tab 4 dialog "$OPEN_DIALOG"
# A name typed into the name field, then Return: Open opens the photo.
click "720 596"  # the name field
xdotool type --delay 20 "$HOME/Photos/$(basename "$(ls "$TESTDATA"/panorama/slope/*.jpg | head -1)")"
xdotool key Return
wait_until 30 "Return opened the photo in the result view" result_view_shown
