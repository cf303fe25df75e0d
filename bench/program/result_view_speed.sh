#!/usr/bin/env bash
# Wall time and peak memory of the program started with photos on a virtual X screen (Xvfb under
# openbox, as the real-display tests run it) until its result view shows the panorama, beside
# tessaro-stitch on the same photos, in interleaved rounds:
#   bench/program/result_view_speed.sh ROUNDS NAME=BUNDLE:STITCHER [NAME=BUNDLE:STITCHER...] [-- PHOTOS...]
# BUNDLE is a Quillora.app folder, STITCHER a tessaro-stitch binary; each run gets a fresh home.
# The end is the first capture, with the progress window closed, in which the result view's
# buttons and a picture show, timed when that capture was taken: a run is late by at most the
# time from one capture to the next (judging a capture takes 0.4 to 0.8 s here).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
rounds=$1
shift
builds=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do builds+=("$1"); shift; done
[ $# -gt 0 ] && shift
photos=("$@")
[ ${#photos[@]} -gt 0 ] || photos=("$root"/../shared/testdata/panorama/village/*.jpg)

OUT=$(mktemp -d)
cd "$root/app/quillora/tests/realdisplay"
# shellcheck source=SCRIPTDIR/../../app/quillora/tests/realdisplay/screen.sh
. ./screen.sh
cleanup() {
  local status=$?
  [ -z "${timer:-}" ] || pkill -KILL -P "$timer" 2>/dev/null || true
  for pid in "${screen_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${screen_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$OUT"
  exit "$status"
}
trap cleanup EXIT
# A display number far from the ones the tests take first, so no other screen on the machine is
# reached by mistake.
number=89
while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
Xvfb ":$number" -screen 0 "${SCREEN_SIZE}x24" -nolisten tcp 2>"$OUT/xvfb.log" &
screen_pids+=($!)
export DISPLAY=":$number"
wait_until 20 "the screen runs" xdpyinfo
openbox --sm-disable >"$OUT/openbox.log" 2>&1 &
screen_pids+=($!)
# xprop succeeds whether or not the property is there: the root window must name the check window.
wait_until 20 "the window manager runs" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
# The program's working folder goes with the rest: each run is stopped with SIGKILL, which leaves
# it (a result of 18 MB for the village photos).
mkdir -p "$OUT/tmp"
export TMPDIR="$OUT/tmp"
export HOME="$OUT/home" XDG_CONFIG_HOME="$OUT/home/.config" XDG_DATA_HOME="$OUT/home/.local/share"
export XDG_CACHE_HOME="$OUT/home/.cache" LANG=C.UTF-8 LC_ALL=C.UTF-8
unset QUILLORA_BACKEND LANGUAGE

visible_main_windows() { xdotool search --onlyvisible --name '^Quillora$' 2>/dev/null | wc -l; }

# Prints "seconds peak_kib" for one program run.
program_run() {
  local bundle=$1 home="$OUT/home"
  rm -rf "$home"
  mkdir -p "$home"
  local start end
  start=$(date +%s.%N)
  LD_LIBRARY_PATH="$bundle/Contents/Frameworks" /usr/bin/time -v -o "$OUT/time.txt" \
    "$bundle/Contents/MacOS/Quillora" "${photos[@]}" </dev/null >"$OUT/quillora.log" 2>&1 &
  timer=$!
  # what screen.sh's waits check for being alive
  quillora_pid=$timer
  while :; do
    local count
    count=$(visible_main_windows)
    # The end is when the capture that shows the view was taken, not when judging it finished.
    end=$(date +%s.%N)
    if [ "$count" -le 1 ] && result_view_shown >/dev/null 2>&1; then break; fi
    kill -0 "$timer" 2>/dev/null || { echo "the program ended: $(tail -3 "$OUT/quillora.log")" >&2; exit 1; }
    sleep 0.02
  done
  pkill -KILL -P "$timer"
  wait "$timer" 2>/dev/null || true
  timer=
  echo "$(echo "$end - $start" | bc) $(awk -F': ' '/Maximum resident/ { print $2 }' "$OUT/time.txt")"
}

# Prints "seconds peak_kib" for one command-line stitch.
stitcher_run() {
  local start end
  rm -f "$OUT/pano.jpg"
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$OUT/time.txt" "$1" stitch --style auto "${photos[@]}" -o "$OUT/pano.jpg" >"$OUT/stitch.log" 2>&1 ||
    { echo "the stitch failed: $(tail -3 "$OUT/stitch.log")" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc) $(awk -F': ' '/Maximum resident/ { print $2 }' "$OUT/time.txt")"
}

echo "round build run seconds peak_kib load"
for round in $(seq 1 "$rounds"); do
  for build in "${builds[@]}"; do
    name=${build%%=*}
    paths=${build#*=}
    echo "$round $name program $(program_run "${paths%%:*}") $(cut -d' ' -f1 /proc/loadavg)"
    echo "$round $name tessaro-stitch $(stitcher_run "${paths#*:}") $(cut -d' ' -f1 /proc/loadavg)"
  done
done
