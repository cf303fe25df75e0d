#!/usr/bin/env bash
# The folder tree scrolls with the wheel, three rows a notch, and keeps the person's place while
# folders appear and vanish: a folder made beside the selected one shows below it within
# seconds and goes again when removed, while the selected folder stays selected where it was
# on screen, also when many folders are made out of view.
. "$(dirname "$0")/screen.sh"
start_screen
mkdir -p "$HOME/Pictures"
# More folders than the tree shows, after Pictures, so the tree scrolls wherever the clone is.
for n in $(seq -w 1 60); do mkdir -p "$HOME/zalbum$n"; done
start_quillora
click "800 990"  # the window takes the focus if the window manager did not give it
wait_until 30 "the photo step shows the empty Pictures folder" photo_step_ready_in_pictures
# The splitter dragged to the right, so the names of deep folders (a clone in a deep folder)
# show in the wider tree.
xdotool mousemove --sync 214 500 mousedown 1 mousemove --sync 400 500 mousemove --sync 620 500 mouseup 1
widened() {
  capture start || return 1
  local row
  row=$(selected_tree_row start)
  [ -n "$row" ] && convert "$OUT/start.png" -crop "1x1+580+$row" txt:- | grep -qi '#3875d7'
}
wait_until 10 "the tree is wider" widened
top=$(selected_tree_row start)
ROW=18

selected_at() { capture "$1" && [ "$(selected_tree_row "$1")" = "$2" ]; }
xdotool mousemove --sync 100 500 click 5 mousemove --sync 800 990
wait_until 10 "a notch down scrolls the tree three rows" selected_at down $((top - 3 * ROW))
xdotool mousemove --sync 100 500 click 4 mousemove --sync 800 990
wait_until 10 "a notch up scrolls it back" selected_at up "$top"
xdotool mousemove --sync 100 500 click 5 mousemove --sync 800 990
wait_until 10 "a notch down again" selected_at scrolled $((top - 3 * ROW))
at=$((top - 3 * ROW))

BELOW="560x14+14+$((at + ROW + 2))"  # the row below the selected one
changed() { ! below "$(distance_between "$1" "$2" "$3")" 0.01; }
same() { below "$(distance_between "$1" "$2" "$3")" 0.002; }

# Folders made out of view, then one beside the selected folder.
mkdir -p "$HOME/zalbum60/new"{01..40}
mkdir "$HOME/Pictures-new"
appeared() { capture appeared && changed scrolled appeared "$BELOW"; }
wait_until 10 "the new folder shows below the selected one" appeared
[ "$(selected_tree_row appeared)" = "$at" ] || fail "the selected folder moved when folders were made"

rmdir "$HOME/Pictures-new"
gone() { capture gone && same scrolled gone "$BELOW"; }
wait_until 10 "the removed folder goes from the tree" gone
[ "$(selected_tree_row gone)" = "$at" ] || fail "the selected folder moved when a folder was removed"
echo "the wheel scrolled the tree and it kept its place while folders came and went"
