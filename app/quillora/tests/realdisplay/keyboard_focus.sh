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

# Pixels of the focus ring's colour in a capture (the tree's selected row has it too).
ring_pixels() {
  convert "$OUT/$1.png" -fill black +opaque '#3875d7' -fill white -opaque '#3875d7' -colorspace gray \
    -format '%[fx:round(mean*w*h)]' info:
}
# Each Tab moves the ring: the capture changes, and it holds more of the ring's colour than
# the capture with no ring.
tab_through() {
  local prefix=$1 count=$2 baseline=$3 previous=$3 i
  for i in $(seq 1 "$count"); do
    xdotool key Tab
    moved() { capture "$prefix$i" && ! below "$(distance_between "$prefix$i" "$previous" 1600x1000+0+0)" 0.0005; }
    wait_until 10 "Tab $i moved the ring" moved
    [ "$(ring_pixels "$prefix$i")" -gt "$(ring_pixels "$baseline")" ] || fail "no ring shows after Tab $i"
    previous=$prefix$i
  done
}

capture no_ring
tab_through step_tab 8 no_ring
xdotool key shift+Tab
# Judged right of the folder tree: the tree lists the build's folders, where other tests come and go.
back() { capture step_back && below "$(distance_between step_back step_tab7 1380x1000+220+0)" 0.0005; }
wait_until 10 "Shift+Tab brought the ring back" back

# The dialog: the ring walks its controls too.
open_panorama_dialog thumbnails
tab_through dialog_tab 4 dialog
# A name typed into the name field, then Return: Open opens the photo.
click "720 596"  # the name field
xdotool type --delay 20 "$HOME/Photos/$(basename "$(ls "$TESTDATA"/panorama/slope/*.jpg | head -1)")"
xdotool key Return
wait_until 30 "Return opened the photo in the result view" result_view_shown
