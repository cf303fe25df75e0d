#!/usr/bin/env bash
# A click on a folder of the photo step's tree shows its photos' thumbnails. The empty Pictures
# folder shown first says in the grid how to go on, photos or a video, instead of nothing.
. "$(dirname "$0")/screen.sh"
start_screen
photos_folder "$TESTDATA"/panorama/slope/*.jpg
start_quillora
HINT=600x40+640+470  # the middle of the empty grid
hint_shown() { capture hint && ! below "$(spread_of hint "$HINT")" 0.05; }
wait_until 30 "the empty folder says how to open photos or a video" hint_shown
open_photos_folder
gone() { capture thumbnails_only && below "$(spread_of thumbnails_only "$HINT")" 0.02; }
wait_until 10 "the words go once the folder has photos" gone
