#!/usr/bin/env bash
# Saving the panorama as a QuickTime VR movie hands it to the movie builder, whose progress
# window shows the bar filling over the program; its Cancel stops the build and leaves no movie,
# and the next export makes the movie. The builder is held (SIGSTOP) while its window is
# captured and clicked, since it may finish in under a second. Snapshot:
# snapshots/qtvr_export_progress.png.
. "$(dirname "$0")/screen.sh"
# A builder still held when the test ends is let go, so it can end with the screen.
release_builder() { [ -z "${builder_pid:-}" ] || kill -CONT "$builder_pid" 2>/dev/null || true; }
trap 'status=$?; release_builder; set +e; (exit "$status"); finish' EXIT
start_screen
start_quillora "$TESTDATA"/panorama/village/*.jpg
wait_until 60 "the panorama is in the result view" result_view_shown

SAVE="1510 264"              # the result view's Save...
FORMAT="1006 413"            # the export dialog's format list
QTVR_FORMAT="790 506"        # its item "QuickTime VR movie (*.MOV)" once open
EXPORT_SAVE="975 628"        # the export dialog's Save
CANCEL_IN_WINDOW="363 126"   # Cancel, from the progress window's top left corner
MOVIES="$HOME/Pictures"

# The export dialog is drawn: its empty lower left part is the dialog's grey, not the white
# the panorama gives way to behind it.
DIALOG_CORNER=60x20+580+600
export_dialog_shown() {
  capture dialog || return 1
  convert "$OUT/dialog.png" -crop "$DIALOG_CORNER" +repage -colorspace gray -format '%[fx:mean]' info: |
    awk '{ exit !($1 > 0.8 && $1 < 0.95) }'
}
builder_window() { xdotool search --onlyvisible --classname Dorvex 2>/dev/null | head -1 || true; }
# The builder this test's program started (its home is the test's), not one of another run;
# another test's builder listed last must not make the search fail.
own_builder() {
  local pid
  for pid in $(pgrep -x Dorvex); do
    if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "HOME=$HOME"; then
      echo "$pid"
    fi
  done | tail -1
}

# The share of the progress window's bar that is filled in the capture NAME, the window's
# geometry given as WxH+X+Y.
bar_share() {
  local pixels
  pixels=$(convert "$OUT/$1.png" -crop "$2" +repage -fuzz 6% -fill black +opaque '#3875d7' \
    -fill white -opaque '#3875d7' -format '%[fx:mean*w*h]' info:)
  awk -v p="$pixels" 'BEGIN { printf "%.3f\n", p / (328 * 12) }'
}

# Saves as a QuickTime VR movie: the format is chosen the first time and remembered after.
export_movie() {
  click "$SAVE"
  wait_until 20 "the export dialog is open" export_dialog_shown
  if [ "${1:-}" = choose ]; then
    click "$FORMAT"
    click "$QTVR_FORMAT"
  fi
  capture "export_dialog_$2"
  click "$EXPORT_SAVE"
}

# Holds the builder once its window, placed on the screen, shows a partly filled bar; sets
# builder_pid and the window's X, Y and geometry. From its start the builder runs only in short
# slices, and not at all while its window waits for the window manager to place it, so however
# slow the machine, the window is placed before the bar is full.
hold_builder_with_bar() {
  local deadline=$((SECONDS + 60)) window share
  builder_pid=
  while [ "$SECONDS" -lt "$deadline" ]; do
    if [ -z "$builder_pid" ]; then
      builder_pid=$(own_builder)
      [ -n "$builder_pid" ] || { sleep 0.05; continue; }
    fi
    kill -STOP "$builder_pid" 2>/dev/null || fail "the movie builder ended before its window showed"
    window=$(builder_window)
    if [ -n "$window" ]; then
      eval "$(xdotool getwindowgeometry --shell "$window")"
      geometry="${WIDTH}x${HEIGHT}+${X}+${Y}"
      # A new window stands at the corner until the window manager places it.
      if [ "$X" -ne 0 ] || [ "$Y" -ne 0 ]; then
        capture "$1"
        share=$(bar_share "$1" "$geometry")
        echo "the builder's bar is filled to $share"
        awk -v s="$share" 'BEGIN { exit !(s < 0.98) }' || fail "the build was over before its window showed"
        awk -v s="$share" 'BEGIN { exit !(s > 0.02) }' && return 0
      else
        sleep 0.05
        continue
      fi
    fi
    kill -CONT "$builder_pid"
    sleep 0.01
  done
  fail "the movie builder's progress window never showed a partly filled bar"
}

builder_gone() { [ -z "$(builder_window)" ]; }

# First export: Cancel in the builder's window.
export_movie choose cancelled
hold_builder_with_bar qtvr_progress
# The program paints the view again where the export dialog stood; on a loaded machine that can
# come after the builder's window.
view_under_progress() {
  capture qtvr_progress && below "$(distance_between qtvr_progress result 1600x1000+0+0)" 0.2
}
wait_until 30 "the progress window stands over the result view, not in its place" view_under_progress
xdotool mousemove --sync $((X + ${CANCEL_IN_WINDOW% *})) $((Y + ${CANCEL_IN_WINDOW#* })) click 1
kill -CONT "$builder_pid"
wait_until 30 "the builder's window closes after Cancel" builder_gone
! ls "$MOVIES"/*.MOV >/dev/null 2>&1 || fail "a cancelled build left a movie"
# The builder's window closes before it writes why it made no movie.
wait_until 10 "the builder reports the cancel" grep -q "cancelled" "$OUT/quillora.log"

# Second export: left alone, the build ends in the movie.
export_movie remembered finished
movie_made() {
  local name
  name=$(sed -n 's/^movie=\([^ ]*\) .*/\1/p' "$OUT/quillora.log")
  [ -n "$name" ] && [ -s "$MOVIES/$name" ]
}
wait_until 60 "the movie is made" movie_made
grep "movie=" "$OUT/quillora.log"
