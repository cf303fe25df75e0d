#!/usr/bin/env bash
# At start the splash stands centred on the screen while the main window builds its first step,
# and is gone once the main window shows. It stands a few milliseconds on an idle machine, too
# short for a capture to catch: the X server's record of the windows tells what was shown.
. "$(dirname "$0")/screen.sh"
start_screen
mkdir -p "$HOME/Pictures"

# Every top-level window made, placed, taken by the window manager (shown) and taken down.
stdbuf -oL xev -root -event substructure >"$OUT/windows.log" 2>&1 &
screen_pids+=($!)
focus_elsewhere
# xev may start listening only after the other window was made: until the record shows a window
# made, a small window that closes itself within a second is made to show it.
record_runs() {
  grep -q CreateNotify "$OUT/windows.log" && return 0
  if [ -z "${probe_pid:-}" ] || ! kill -0 "$probe_pid" 2>/dev/null; then
    xmessage -name probe -timeout 1 -geometry 10x10+0+0 probe >/dev/null 2>&1 &
    probe_pid=$!
    screen_pids+=("$probe_pid")
  fi
  return 1
}
wait_until 10 "the window record runs" record_runs
start_quillora
wait_until 30 "the photo step is ready" photo_step_ready_in_pictures

# "window size position reparented unmapped" of each window Quillora made, in the order made;
# position is where it was placed, reparented and unmapped the record's line numbers.
windows_made() {
  awk '/^[A-Za-z]+Notify event/ { kind = $1 }
       kind == "CreateNotify" && / window 0x.*width/ {
         match($0, /window 0x[0-9a-f]+/); id = substr($0, RSTART + 7, RLENGTH - 7)
         match($0, /width [0-9]+, height [0-9]+/); split(substr($0, RSTART, RLENGTH), s, /[ ,]+/)
         order[++n] = id; size[id] = s[2] "x" s[4] }
       kind == "ConfigureNotify" && / window 0x/ {
         match($0, /window 0x[0-9a-f]+/); id = substr($0, RSTART + 7, RLENGTH - 7)
         if (match($0, /\(-?[0-9]+,-?[0-9]+\)/)) place[id] = substr($0, RSTART + 1, RLENGTH - 2) }
       kind == "ReparentNotify" && / window 0x/ {
         match($0, /window 0x[0-9a-f]+/); id = substr($0, RSTART + 7, RLENGTH - 7); if (!shown[id]) shown[id] = NR }
       kind == "UnmapNotify" && / window 0x/ {
         match($0, /window 0x[0-9a-f]+/); id = substr($0, RSTART + 7, RLENGTH - 7); gone[id] = NR }
       END { for (i = 1; i <= n; i++) print order[i], size[order[i]], (order[i] in place ? place[order[i]] : "-"), shown[order[i]] + 0, gone[order[i]] + 0 }' \
    "$OUT/windows.log"
}
made=$(windows_made)
echo "windows made (id size position shown-at gone-at):"
echo "$made"
main_id=$(awk '{ split($2, s, "x"); if (s[1] >= 1000 && s[2] >= 500) { print $1; exit } }' <<<"$made")
splash=$(awk -v main="$main_id" '$1 != main { split($2, s, "x"); if (s[1] >= 300 && s[1] < 1000 && s[2] >= 150) { print; exit } }' <<<"$made")
[ -n "$splash" ] || fail "no splash was made"
read -r _ size position shown_at gone_at <<<"$splash"
main_shown_at=$(awk -v main="$main_id" '$1 == main { print $4 }' <<<"$made")
[ "$shown_at" -gt 0 ] || fail "the splash was made but never shown"
[ "$shown_at" -lt "$main_shown_at" ] || fail "the splash was shown only after the main window"
[ "$gone_at" -gt "$main_shown_at" ] || fail "the splash was taken down before the main window showed"
# Centred on the screen's area below the menu bar (1600 x 978 from y 22).
IFS=x read -r width height <<<"$size"
IFS=, read -r x y <<<"$position"
[ $((2 * x + width - 1600)) -ge -2 ] && [ $((2 * x + width - 1600)) -le 2 ] || fail "not centred: x $x"
[ $((2 * y + height - 1022)) -ge -2 ] && [ $((2 * y + height - 1022)) -le 2 ] || fail "not centred: y $y"
# Nothing of it is left on the screen.
small_window_left() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$quillora_pid" 2>/dev/null); do
    [ "$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^WIDTH=//p')" -lt 1000 ] && return 0
  done
  return 1
}
! small_window_left || fail "a window of the splash's size is still on the screen"
echo "the splash showed $size at $position before the main window and was gone after it"
