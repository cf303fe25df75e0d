#!/usr/bin/env bash
# Saving the panorama as a QuickTime VR movie hands it to the movie builder, whose progress
# window shows the bar filling over the program; its Cancel stops the build and leaves no movie,
# and the next export makes the movie. The builder is held (SIGSTOP) while its window is
# captured and clicked, since its strips take some tens of milliseconds. Snapshot:
# snapshots/qtvr_export_progress.png.
. "$(dirname "$0")/screen.sh"
# A builder still held when the test ends is let go, so it can end with the screen.
release_builder() { [ -z "${builder_pid:-}" ] || kill -CONT "$builder_pid" 2>/dev/null || true; }
trap 'status=$?; release_builder; set +e; (exit "$status"); finish' EXIT
start_screen
# The builder's reports reach the program's log only as traces.
export QUILLORA_LOG=debug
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
# Sets builder_pid to the movie builder this test's program started, once the child it spawned
# runs as the builder (an ended one the program has not yet waited for is not it); read from
# /proc alone, so it can be asked every few milliseconds.
find_builder() {
  local file children child name state
  for file in /proc/"$quillora_pid"/task/*/children; do
    read -r -a children 2>/dev/null <"$file" || true
    for child in "${children[@]}"; do
      read -r _ name state _ 2>/dev/null <"/proc/$child/stat" || continue
      [ "$name" = "(Dorvex)" ] && [ "$state" != Z ] && builder_pid=$child && return 0
    done
  done
  return 1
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

# The test's pause between the builder's slices: the shell's own timed read of a pipe nobody
# writes, as starting a `sleep` can take far longer than the slice on a loaded machine.
mkfifo "$OUT/.never"
exec {never}<>"$OUT/.never"
rm -f "$OUT/.never"
pause() { read -r -t "$1" -u "$never" || true; }
# The builder's processor time in nanoseconds, summed over its threads, into builder_ns; exact
# while it is held, as a thread's figure is brought up to date when it stops running.
read_builder_ns() {
  local file ns
  builder_ns=0
  for file in /proc/"$builder_pid"/task/*/schedstat; do
    read -r ns _ 2>/dev/null <"$file" && builder_ns=$((builder_ns + ns))
  done
}
# The builder's state letter (R, S, T for held, Z for ended) into builder_state; false once it
# is gone.
read_builder_state() { read -r _ _ builder_state _ 2>/dev/null <"/proc/$builder_pid/stat"; }
# Holds the builder and waits until it shows as held, so its processor time is up to date (at
# most a second); false once it has ended.
stop_builder() {
  local tries=0
  kill -STOP "$builder_pid" 2>/dev/null || return 1
  while read_builder_state; do
    [ "$builder_state" = T ] && return 0
    [ "$builder_state" = Z ] && return 1
    [ $((tries += 1)) -lt 2000 ] || return 0
    pause 0.0005
  done
  return 1
}
# Lets the held builder run for a slice of the wall clock sized so that it gets about
# `want_us` of a processor: a slice that gave it under a quarter of that (a busy machine, or the
# builder waiting on the X server) is doubled, one that gave it over twice that halved. The
# builder keeps its priority: at the lowest, on two cores busy with other tests, it got nothing
# in a slice of a few milliseconds. False once it has ended.
slice_us=2000
run_builder_slice() {
  local before=$builder_ns seconds got
  printf -v seconds '%d.%06d' $((slice_us / 1000000)) $((slice_us % 1000000))
  kill -CONT "$builder_pid" 2>/dev/null || return 1
  pause "$seconds"
  stop_builder || return 1
  read_builder_ns
  got=$((builder_ns - before))
  slices=$((slices + 1))
  if [ "$got" -lt $((want_us * 250)) ] && [ "$slice_us" -lt 256000 ]; then
    slice_us=$((slice_us * 2))
  elif [ "$got" -gt $((want_us * 2000)) ] && [ "$slice_us" -gt 1000 ]; then
    slice_us=$((slice_us / 2))
  fi
}

# The bytes of strips the builder has written so far, into strip_bytes: it writes each strip to
# a hidden file beside the movie after the bar shows the strip's share.
read_strip_bytes() {
  local tiles=("$MOVIES"/.*.tiles*)
  strip_bytes=0
  [ -e "${tiles[0]}" ] && strip_bytes=$(stat -c %s "${tiles[0]}" 2>/dev/null) || strip_bytes=0
}

# Holds the builder once its window, placed on the screen, shows a partly filled bar; sets
# builder_pid and the window's X, Y and geometry. From its start the builder runs only in
# slices: of about 2 ms of a processor until its window is placed (its start takes about 300 ms
# under the sanitizers), of about half a millisecond after, and not at all while its window
# waits for the window manager. The window is captured each time the builder has written more
# strips, so a slow machine costs slices, not captures. False when the build was over first: its
# 24 strips take about 60 ms of processor time under the sanitizers, and on a loaded machine the
# test may wait longer than that for a processor before it holds the builder again.
hold_builder_with_bar() {
  local deadline=$((SECONDS + 120)) window='' share captured_bytes=0 placed_ns=0
  builder_pid=
  slices=0
  want_us=2000
  until find_builder; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the movie builder never started"
    pause 0.002
  done
  stop_builder || return 1
  read_builder_ns
  while [ "$SECONDS" -lt "$deadline" ]; do
    if [ -z "$window" ]; then
      window=$(builder_window)
      if [ -n "$window" ]; then
        eval "$(xdotool getwindowgeometry --shell "$window")"
        # A new window stands at the corner until the window manager places it.
        if [ "$X" -eq 0 ] && [ "$Y" -eq 0 ]; then
          window=
          pause 0.05
          continue
        fi
        placed_ns=$builder_ns
        want_us=500
      fi
    else
      read_strip_bytes
      if [ "$strip_bytes" -gt "$captured_bytes" ]; then
        captured_bytes=$strip_bytes
        eval "$(xdotool getwindowgeometry --shell "$window")"
        geometry="${WIDTH}x${HEIGHT}+${X}+${Y}"
        capture "$1"
        share=$(bar_share "$1" "$geometry")
        echo "the builder's bar is filled to $share with $strip_bytes bytes of strips written," \
          "$(((builder_ns - placed_ns) / 1000)) µs of its processor time after its window was placed"
        awk -v s="$share" 'BEGIN { exit !(s < 0.98) }' || return 1
        awk -v s="$share" 'BEGIN { exit !(s > 0.02) }' && return 0
      fi
    fi
    run_builder_slice || return 1
  done
  echo "the builder had $((builder_ns / 1000)) µs of processor time in $slices slices, the last of $slice_us µs;" \
    "its window: ${window:-none}; strips written: ${strip_bytes:-0} bytes"
  fail "the movie builder's progress window never showed a partly filled bar"
}

builder_gone() { [ -z "$(builder_window)" ]; }
# Ended, or ended and not yet waited for by the program.
builder_ended() { ! read_builder_state || [ "$builder_state" = Z ]; }
movies_made() { grep -c "^movie=" "$OUT/quillora.log" || true; }
# The builder has reported the movie the last export asked for (`made` in all).
movie_reported() { [ "$(movies_made)" -ge "$made" ]; }

# The program paints the view again where the export dialog stood; on a loaded machine that can
# come after the builder's window.
view_under_progress() {
  capture qtvr_progress && below "$(distance_between qtvr_progress result 1600x1000+0+0)" 0.2
}

# The pointer crosses the held builder's window to Cancel in 30 steps, as a person's hand does,
# and clicks: the builder takes one event for each strip of its 24, so the moves that wait must
# not stand between it and the click.
move_to_cancel_and_click() {
  local cancel_x=$((X + ${CANCEL_IN_WINDOW% *})) cancel_y=$((Y + ${CANCEL_IN_WINDOW#* })) step moves=()
  for step in $(seq 1 30); do
    moves+=(mousemove --sync $((X + 10 + (cancel_x - X - 10) * step / 30)) $((Y + 10 + (cancel_y - Y - 10) * step / 30)))
  done
  xdotool "${moves[@]}" click 1
}

# Exports, holds the builder with its bar partly filled and clicks its Cancel. The click reaches
# the builder through the X server, so the builder goes on in slices until its window is gone.
# False when the build was over before the test could hold it or before the click was taken;
# the movie it made is then removed.
cancel_export() {
  export_movie "$1" cancelled
  made=$(($(movies_made) + 1))
  if hold_builder_with_bar qtvr_progress; then
    wait_until 30 "the progress window stands over the result view, not in its place" view_under_progress
    move_to_cancel_and_click
    local deadline=$((SECONDS + 90))
    until builder_gone; do
      [ "$SECONDS" -lt "$deadline" ] || fail "the builder's window closes after Cancel: still not so after 90 s"
      run_builder_slice || break
    done
  fi
  kill -CONT "$builder_pid" 2>/dev/null || true
  wait_until 30 "the builder ends" builder_ended
  ! ls "$MOVIES"/*.MOV >/dev/null 2>&1 && return 0
  wait_until 10 "the builder that ended reports its movie" movie_reported
  echo "the build was over before the test could cancel it; the movie is removed and the export made again"
  rm -f "$MOVIES"/*.MOV
  return 1
}

# First export: Cancel in the builder's window. A machine too loaded for the test to hold a
# build of 60 ms may let one run out; three that run out are a Cancel that was not taken.
cancel_export choose || cancel_export remembered || cancel_export remembered ||
  fail "a cancelled build left a movie"
# The builder's window closes before it writes why it made no movie.
wait_until 10 "the builder reports the cancel" grep -q "cancelled" "$OUT/quillora.log"

# Second export: left alone, the build ends in the movie.
made=$(($(movies_made) + 1))
export_movie remembered finished
movie_made() {
  local name
  movie_reported || return 1
  name=$(sed -n 's/^movie=\([^ ]*\) .*/\1/p' "$OUT/quillora.log" | tail -1)
  [ -n "$name" ] && [ -s "$MOVIES/$name" ]
}
wait_until 60 "the movie is made" movie_made
grep "movie=" "$OUT/quillora.log" | tail -1
