#!/usr/bin/env bash
# Started as a new user starts it, with Pictures holding only an empty folder: the media browser
# shows the folder as its first cell and no words; opened with a double click, the empty folder
# says in the grid how to open photos or a video, the whole line inside the grid; Up shows the
# folder again and the words go.
. "$(dirname "$0")/screen.sh"
start_screen
mkdir -p "$HOME/Pictures/trip"
start_quillora_in_browser
WORDS=1160x60+20+470  # a band across the middle of the browser's grid
BROWSER_UP="37 72"
wait_until 30 "the browser shows the empty folder as its first cell" first_cell_shows_folder folder
below "$(spread_of folder "$WORDS")" 0.02 || fail "the grid shows words beside a folder"

xdotool mousemove --sync 84 139 click --repeat 2 --delay 80 1 mousemove --sync 800 990
words_shown() { capture words && ! first_cell_is_folder words && ! below "$(spread_of words "$WORDS")" 0.05; }
wait_until 30 "the empty folder says how to open photos or a video" words_shown
# The words' ink, as the box around the dark pixels of the band: inside the grid, left of its
# scroll bar (x 1366), with room on both sides.
read -r ink_width _ ink_x _ < <(convert "$OUT/words.png" -crop "$WORDS" +repage -threshold 50% -negate \
  -format '%@' info: | tr 'x+' '   ') || true  # no end of line
echo "the words span x $((20 + ink_x)) to $((20 + ink_x + ink_width))"
[ "${ink_width:-0}" -gt 100 ] && [ "$ink_x" -gt 4 ] && [ $((20 + ink_x + ink_width)) -lt 1360 ] || fail "the words run out of the grid"

click "$BROWSER_UP"
back() { capture back && first_cell_is_folder back && below "$(spread_of back "$WORDS")" 0.02; }
wait_until 10 "Up shows the folder again and the words go" back
echo "the empty folder's words shown in the grid and gone again with Up"
