# Sourced by the tests of the real program at a real screen: a virtual X screen of its own with
# a window manager, the program started as a person would start it, input through xdotool and
# the screen judged from `import` captures. Every capture stays in $OUT for a person to look at.
#
# The test script sets QUILLORA (the program) and OUT (a folder for captures) before sourcing.
set -euo pipefail

SCREEN_SIZE=${SCREEN_SIZE:-1600x1000}
mkdir -p "$OUT"
rm -f "$OUT"/*.png

screen_pids=()
finish() {
  local status=$?
  for pid in "${screen_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${screen_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ "$status" -eq 0 ] || echo "captures: $OUT" >&2
  exit "$status"
}
trap finish EXIT

fail() {
  capture failure
  echo "FAILED: $*" >&2
  exit 1
}

# Xvfb on a free display, then openbox, then a fresh home so no earlier preferences count.
start_screen() {
  local fifo="$OUT/.display"
  rm -f "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${SCREEN_SIZE}x24" -nolisten tcp 3>"$fifo" 2>"$OUT/xvfb.log" &
  screen_pids+=($!)
  local number
  read -r -t 20 number <"$fifo" || { echo "Xvfb did not start" >&2; exit 1; }
  rm -f "$fifo"
  export DISPLAY=":$number"
  openbox --sm-disable >"$OUT/openbox.log" 2>&1 &
  screen_pids+=($!)
  wait_until 20 "the window manager runs" xprop -root _NET_SUPPORTING_WM_CHECK
  export HOME="$OUT/home"
  rm -rf "$HOME"
  mkdir -p "$HOME"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  unset QUILLORA_BACKEND
}

# The program with the given arguments; its output goes to $OUT/quillora.log.
start_quillora() {
  "$QUILLORA" "$@" >"$OUT/quillora.log" 2>&1 &
  quillora_pid=$!
  screen_pids=("$quillora_pid" "${screen_pids[@]}")
  wait_until 60 "the main window is on screen" main_window_shown
}

main_window_shown() {
  kill -0 "$quillora_pid" 2>/dev/null || { echo "Quillora ended: $(tail -5 "$OUT/quillora.log")" >&2; exit 1; }
  MAIN=$(xdotool search --onlyvisible --pid "$quillora_pid" --name '^Quillora$' 2>/dev/null | head -1)
  [ -n "$MAIN" ]
}

# Runs the command every half second until it succeeds, at most `seconds` long.
wait_until() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what: still not so after $seconds s"
    kill -0 "${quillora_pid:-$$}" 2>/dev/null || fail "$what: Quillora ended ($(tail -3 "$OUT/quillora.log"))"
    sleep 0.5
  done
}

# The main window's top-left corner on the screen, in WIN_X and WIN_Y.
window_origin() {
  eval "$(xdotool getwindowgeometry --shell "$MAIN")"
  WIN_X=$X
  WIN_Y=$Y
}

# A left click at a point of the main window (window coordinates).
click_main() {
  window_origin
  xdotool mousemove --sync $((WIN_X + $1)) $((WIN_Y + $2)) click 1
}

# A left click at a point of the screen.
click_screen() {
  xdotool mousemove --sync "$1" "$2" click 1
}

# The whole screen as $OUT/NAME.png.
capture() {
  import -window root "$OUT/$1.png"
}

# How far a part of the last capture is from a reference picture of the same size (0 the same,
# 1 as far as can be): GEOMETRY is WxH+X+Y on the screen.
distance_to() {
  local shot=$1 geometry=$2 reference=$3
  convert "$OUT/$shot.png" -crop "$geometry" +repage "$OUT/$shot.crop.png"
  compare -metric RMSE "$OUT/$shot.crop.png" "$reference" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'
}

# The standard deviation of a part of a capture (0 for one flat colour).
spread_of() {
  convert "$OUT/$1.png" -crop "$2" +repage -colorspace gray -format '%[fx:standard_deviation]' info:
}

# True when a number is below a bound.
below() {
  awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'
}
