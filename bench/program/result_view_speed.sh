#!/usr/bin/env bash
# Wall time and peak memory of the program started with photos on a virtual X screen (Xvfb under
# openbox, as the real-display tests run it) until its result view shows the panorama, beside
# tessaro-stitch on the same photos, in interleaved rounds:
#   bench/program/result_view_speed.sh ROUNDS NAME=BUNDLE:STITCHER [NAME=BUNDLE:STITCHER...] [-- PHOTOS...]
# BUNDLE is a Quillora.app folder, STITCHER a tessaro-stitch binary; each run gets a fresh home.
# The end is when the result view's buttons and a picture first showed: the parts of the screen
# they take are grabbed every 40 ms from the start (screen-regions, built with the bench programs
# in build/; SCREEN_REGIONS names another), the run goes on until a whole-screen capture shows
# the view with the progress window closed, and the grabs are then judged from the last back.
# (Judging a whole-screen capture takes 0.4 to 0.8 s here, as long as much of the run.)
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
: >"$OUT/openbox.log"
start_window_manager
wait_until 20 "the window manager runs" window_manager_runs
# The program's working folder goes with the rest: each run is stopped with SIGKILL, which leaves
# it (a result of 18 MB for the village photos).
mkdir -p "$OUT/tmp"
export TMPDIR="$OUT/tmp"
export HOME="$OUT/home" XDG_CONFIG_HOME="$OUT/home/.config" XDG_DATA_HOME="$OUT/home/.local/share"
export XDG_CACHE_HOME="$OUT/home/.cache" LANG=C.UTF-8 LC_ALL=C.UTF-8
unset QUILLORA_BACKEND LANGUAGE

# Processor time a process has used so far, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }

visible_main_windows() { xdotool search --onlyvisible --name '^Quillora$' 2>/dev/null | wc -l; }

grabber=${SCREEN_REGIONS:-$root/build/bench/program/screen-regions}
[ -x "$grabber" ] || { echo "no $grabber: build the bench programs (./run.sh builds them)" >&2; exit 1; }

# The grab STAMP (STAMP-0.ppm the buttons, STAMP-1.ppm the picture) shows the result view, as
# result_view_shown judges a capture: each part is a capture of its own, taken whole.
grab_shows_view() {
  convert "$1-0.ppm" "$OUT/grab_actions.png" && convert "$1-1.ppm" "$OUT/grab_preview.png" &&
    below "$(distance_to grab_actions "${ACTIONS%%+*}+0+0" expected/result_actions.png)" 0.08 &&
    ! below "$(spread_of grab_preview "${PREVIEW%%+*}+0+0")" 0.1
}

# Seconds since the epoch of the first grab in FOLDER from which on every grab shows the view.
first_grab_showing() {
  local first="" stamp
  for stamp in $(ls "$1" | sed -n 's/-0\.ppm$//p' | sort -rn); do
    grab_shows_view "$1/$stamp" || break
    first=$stamp
  done
  [ -n "$first" ] || { echo "no grab shows the result view" >&2; exit 1; }
  echo "scale=3; $first / 1000000000" | bc
}

# Prints "seconds peak_kib" for one program run.
program_run() {
  local bundle=$1 home="$OUT/home"
  rm -rf "$home"
  mkdir -p "$home"
  local start end frames="$OUT/frames"
  rm -rf "$frames"
  mkdir -p "$frames"
  start=$(date +%s.%N)
  "$grabber" 40 "$frames" "$ACTIONS" "$PREVIEW" &
  local grabbing=$!
  LD_LIBRARY_PATH="$bundle/Contents/Frameworks" /usr/bin/time -v -o "$OUT/time.txt" \
    "$bundle/Contents/MacOS/Quillora" "${photos[@]}" </dev/null >"$OUT/quillora.log" 2>&1 &
  timer=$!
  # what screen.sh's waits check for being alive
  quillora_pid=$timer
  local program="" last=0 now busy
  while :; do
    kill -0 "$timer" 2>/dev/null || { echo "the program ended: $(tail -3 "$OUT/quillora.log")" >&2; exit 1; }
    # The grabs time the end. A whole-screen look costs a core for half a second, which the
    # engine host's runs are not charged: it is made only once the program has gone quiet (under
    # two hundredths of a core-second in a tenth of a second), not while it starts or stitches.
    [ -n "$program" ] || program=$(pgrep -P "$timer" | head -1)
    sleep 0.1
    [ -n "$program" ] || continue
    now=$(cpu_ticks "$program") || continue
    busy=$((now - last))
    last=$now
    [ "$busy" -lt 2 ] || continue
    local count
    count=$(visible_main_windows)
    if [ "$count" -le 1 ] && result_view_shown >/dev/null 2>&1; then break; fi
  done
  kill -TERM "$grabbing"
  wait "$grabbing" || { echo "the screen grabs failed" >&2; exit 1; }
  pkill -KILL -P "$timer"
  wait "$timer" 2>/dev/null || true
  timer=
  end=$(first_grab_showing "$frames")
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
