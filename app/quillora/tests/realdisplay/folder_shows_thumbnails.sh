#!/usr/bin/env bash
# A click on a folder of the photo step's tree shows its photos' thumbnails.
. "$(dirname "$0")/screen.sh"
start_screen
photos_folder "$TESTDATA"/panorama/slope/*.jpg
start_quillora
open_photos_folder
