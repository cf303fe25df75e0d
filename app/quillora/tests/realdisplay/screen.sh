# Sourced by the tests of the real program at a real screen: a virtual X screen of its own with
# a window manager, the program started as a person would start it, input through xdotool and
# the screen judged from `import` captures. Every capture stays in $OUT for a person to look at.
#
# The test script sets QUILLORA (the program) and OUT (a folder for captures) before sourcing.
set -euo pipefail

SCREEN_SIZE=${SCREEN_SIZE:-1600x1000}
mkdir -p "$OUT"
rm -f "$OUT"/*.png

# Where things are on a 1600 x 1000 screen (the main window covers it below the menu bar).
ACTIONS=160x270+1432+215       # the result view's buttons, Full screen to Brightness
PREVIEW=800x400+200+150        # the middle of the result view's picture
GRID=1140x150+220+80           # the photo step's first row of thumbnails (left of its scroll bar)
NEXT_OR_STITCH="1536 950"      # Next in the photo step, Stitch in the order step
STRAIGHTEN="1445 456"          # the result view's Straighten check box
TURN_CLOCKWISE="1570 504"      # the straighten panel's clockwise button
ANGLE=40x16+1480+495           # the straighten panel's angle
FULL_SCREEN="1511 233"         # the result view's Full screen button
# The File and Help menus' first items, open below the menu bar: above the photo step's folder
# tree, whose rows move while the tests beside make and remove folders on the way to $HOME.
FILE_MENU=200x57+0+22
HELP_MENU=150x57+95+22
OPEN_DIALOG=560x400+520+311    # the dialog of File > Open Panorama...

screen_pids=()
# What the program is started under: nothing, or taskset when start_quillora_slowly pins it.
quillora_runner=()
finish() {
  local status=$?
  # The program would ask to save the panorama on SIGTERM: it is ended outright.
  [ -z "${quillora_pid:-}" ] || kill -KILL "$quillora_pid" 2>/dev/null || true
  for pid in "${screen_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${screen_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ "$status" -eq 0 ] || echo "captures: $OUT" >&2
  exit "$status"
}
trap finish EXIT

fail() {
  capture failure
  echo "FAILED: $*" >&2
  describe_screen >&2 || true
  exit 1
}

# What a failure's output tells beside the captures, which a CI machine does not keep: the
# program's windows, the folder tree's selected row and the program's last words.
describe_screen() {
  local id
  [ -n "${quillora_pid:-}" ] || return 0
  for id in $(xdotool search --onlyvisible --pid "$quillora_pid" 2>/dev/null); do
    echo "window '$(xdotool getwindowname "$id" 2>/dev/null)':" \
      "$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: //p')"
  done
  echo "focus on: '$(xdotool getwindowfocus getwindowname 2>/dev/null)'"
  echo "the folder tree's selected row: y=$(selected_tree_row failure)"
  tail -5 "$OUT/quillora.log"
}

# Xvfb on a free display, then openbox, then a fresh home so no earlier preferences count, and
# the program in English whatever the machine's language.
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
  : >"$OUT/openbox.log"
  start_window_manager
  wait_until 20 "the window manager runs" window_manager_runs
  export HOME="$OUT/home"
  rm -rf "$HOME"
  mkdir -p "$HOME"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  unset QUILLORA_BACKEND LANGUAGE
}

start_window_manager() {
  openbox --sm-disable >>"$OUT/openbox.log" 2>&1 &
  window_manager_pid=$!
  screen_pids+=($!)
}

# xprop succeeds whether or not the root window has the property: the window manager runs once
# the root window names its check window. On a loaded machine openbox has once failed to open a
# display that Xvfb had just reported ready; it is started again.
window_manager_runs() {
  kill -0 "$window_manager_pid" 2>/dev/null || start_window_manager
  [[ $(xprop -root _NET_SUPPORTING_WM_CHECK) == *"window id"* ]]
}

# The program with the given arguments; its output goes to $OUT/quillora.log. Another window
# then holds the keyboard focus, as when the window manager does not focus a new window: no
# test may count on Quillora having it. Nor, on a loaded machine, on its not having it: the
# program's activation of its main window as it first shows may reach the window manager later.
start_quillora() {
  "${quillora_runner[@]}" "$QUILLORA" "$@" >"$OUT/quillora.log" 2>&1 &
  quillora_pid=$!
  if [ -n "${quillora_paced:-}" ]; then
    pace "$quillora_pid" &
    pace_pid=$!
    screen_pids+=("$pace_pid")
  fi
  wait_until 60 "the main window is on screen" main_window_shown
  focus_elsewhere
}

# The program started as start_quillora does, on one processor and let run a fifth of the
# time: its stitch lasts seconds on any machine, long enough to watch its progress window (on
# eight cores the village's photos take half a second).
start_quillora_slowly() {
  local processor
  # The first processor this test may run on.
  processor=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
  local quillora_runner=(taskset -c "$processor") quillora_paced=1
  start_quillora "$@"
}

# Stops the process for 40 ms of every 50 until it ends: the X server queues its input and
# shows its last picture meanwhile.
pace() {
  while kill -STOP "$1" 2>/dev/null; do
    sleep 0.04
    kill -CONT "$1" 2>/dev/null || return 0
    sleep 0.01
  done
}

# The program slowed by start_quillora_slowly runs at its full speed again, still on its one
# processor.
full_speed() {
  kill -TERM "$pace_pid"
  wait "$pace_pid" || true
  kill -CONT "$quillora_pid"
}

# Gives the keyboard focus to a small window of another program in the screen's lower right
# corner (almost all of it off the screen, where no test looks), started the first time.
focus_elsewhere() {
  if [ -z "${elsewhere_window:-}" ]; then
    xmessage -name elsewhere -geometry 60x30+1590+990 "elsewhere" >/dev/null 2>&1 &
    screen_pids+=($!)
    wait_until 10 "the other window is on screen" find_elsewhere
  fi
  wait_until 10 "the other window has the focus" elsewhere_focused
}

# A search walks every window, and one that vanishes meanwhile fails it: it is tried again.
find_elsewhere() {
  elsewhere_window=$(xdotool search --onlyvisible --classname '^elsewhere$' 2>/dev/null | head -1)
  [ -n "$elsewhere_window" ]
}

# Asked again each time: a window the program shows while starting may still take the focus.
elsewhere_focused() {
  [ "$(xdotool getwindowfocus)" = "$elsewhere_window" ] && return 0
  xdotool windowactivate "$elsewhere_window"
  return 1
}

# The program's visible window of the given size (WxH), whose id is printed, if any: the message
# boxes are 480 x 230 (a failed write's) and 420 x 170 (a question or an error of a few lines),
# unlike the progress window.
window_of_size() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$quillora_pid" --name '.' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "${WIDTH}x${HEIGHT}" = "$1" ] && echo "$w" && return 0
  done
  return 1
}

main_window_shown() {
  kill -0 "$quillora_pid" 2>/dev/null || { echo "Quillora ended: $(tail -5 "$OUT/quillora.log")" >&2; exit 1; }
  xdotool search --onlyvisible --pid "$quillora_pid" --name '^Quillora$' >/dev/null 2>&1
}

# The program's dialog over the main window: its first window narrower than the screen, whose
# id is printed. A dialog takes the keys only once it is activated, whether or not the window
# manager gave it the focus.
dialog_window() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$quillora_pid" --name '^Quillora$' 2>/dev/null); do
    if [ "$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')" -lt 1000 ]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# Runs the command until it succeeds: every half second for five seconds, then every two. A
# look at the screen is a capture that costs a core a third of a second, taken from the program
# waited on and the tests beside; the long waits are the sanitized engine's. `seconds` is what a
# person would wait on an idle machine; the test gives up only after three times that, as the
# sanitized program on a loaded machine (two cores, a build beside it) is that much slower and a
# wait that succeeds ends as soon as it does.
wait_until() {
  local seconds=$1 what=$2
  shift 2
  local started=$SECONDS deadline=$((SECONDS + 3 * seconds))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what: still not so after $((3 * seconds)) s"
    if ! kill -0 "${quillora_pid:-$$}" 2>/dev/null; then
      # The program may have ended between the look and here, which is what some waits wait for.
      "$@" >/dev/null 2>&1 && return 0
      fail "$what: Quillora ended ($(tail -3 "$OUT/quillora.log"))"
    fi
    if [ $((SECONDS - started)) -lt 5 ]; then sleep 0.5; else sleep 2; fi
  done
}

# The program has ended: gone, or ended and not yet reaped by this shell.
quillora_ended() {
  local state
  state=$(ps -o stat= -p "$quillora_pid" 2>/dev/null) || return 0
  [[ $state == Z* ]]
}

# Called before start_quillora where the program is to end by itself: the system's D-Bus and X
# libraries that SDL loads keep blocks at exit, which a sanitised build's leak checker would
# count against it.
quillora_ends_by_itself() {
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}

# Waits for the program to end by itself (Quit, Ctrl+Q, the close box) and for its status 0.
wait_until_quillora_ended() {
  local seconds=$1 what=$2
  wait_until "$seconds" "$what" quillora_ended
  wait "$quillora_pid" || fail "$what: Quillora ended with status $?"
  quillora_pid=
}

# A left click at a point of the screen ("X Y"); the pointer then rests where it hides nothing.
click() {
  # shellcheck disable=SC2086
  xdotool mousemove --sync $1 click 1 mousemove --sync 800 990
}

# PNGs the tests write (captures, their parts, saved panoramas) take zlib's fastest level and
# the Sub filter: ImageMagick's default compression was half of a test's processor time.
FAST_PNG=(-quality 11)

# The whole screen as $OUT/NAME.png.
capture() {
  import -window root "${FAST_PNG[@]}" "$OUT/$1.png"
}

# How far a part of the last capture is from a reference picture of the same size (0 the same,
# 1 as far as can be): GEOMETRY is WxH+X+Y on the screen.
distance_to() {
  local shot=$1 geometry=$2 reference=$3
  convert "$OUT/$shot.png" -crop "$geometry" +repage "${FAST_PNG[@]}" "$OUT/$shot.crop.png"
  compare -metric RMSE "$OUT/$shot.crop.png" "$reference" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'
}

# How far two captures are apart in one part (GEOMETRY as above).
distance_between() {
  local a=$1 b=$2 geometry=$3
  convert "$OUT/$a.png" -crop "$geometry" +repage "${FAST_PNG[@]}" "$OUT/$a.part.png"
  convert "$OUT/$b.png" -crop "$geometry" +repage "${FAST_PNG[@]}" "$OUT/$b.part.png"
  compare -metric RMSE "$OUT/$a.part.png" "$OUT/$b.part.png" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'
}

# The standard deviation of a part of a capture (0 for one flat colour, which ImageMagick
# gives as "nan").
spread_of() {
  convert "$OUT/$1.png" -crop "$2" +repage -colorspace gray -format '%[fx:standard_deviation]' info: |
    sed 's/^-\?nan$/0/'
}

# The contrast ratio (as WCAG reckons it) between the darkest and the lightest pixel of a part
# of a capture (GEOMETRY as above).
contrast_in() {
  convert "$OUT/$1.png" -crop "$2" +repage -colorspace gray -format '%[fx:minima] %[fx:maxima]' info: |
    awk 'function lin(v) { return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ^ 2.4 }
         { printf "%.2f\n", (lin($2) + 0.05) / (lin($1) + 0.05) }'
}

# True when the value (first) is below the bound (second); a measure that could not be taken
# fails the test rather than pass a check.
below() {
  [[ "$1" =~ ^[0-9]+(\.[0-9]+)?(e-?[0-9]+)?$ ]] || fail "a measure of the screen could not be taken: '$1'"
  awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'
}

# The result view is in front with a picture in it.
result_view_shown() {
  capture result
  below "$(distance_to result "$ACTIONS" expected/result_actions.png)" 0.08 &&
    ! below "$(spread_of result "$PREVIEW")" 0.1
}

# The village panorama stitched from the command line, in the result view of a window that has
# the focus (the click on its status bar gives it when the window manager did not), with an
# empty Pictures folder for the saved files.
village_in_result_view() {
  mkdir -p "$HOME/Pictures"
  start_quillora "$TESTDATA"/panorama/village/*.jpg
  wait_until 90 "the panorama is in the result view" result_view_shown
  click "800 990"
}

# A fresh home whose Photos folder holds the given photos, beside an empty Pictures folder that
# the photo step opens first: Photos is the row above the selected one in the folder tree.
photos_folder() {
  mkdir -p "$HOME/Pictures" "$HOME/Photos"
  cp "$@" "$HOME/Photos/"
}

# The y of the folder tree's selected row (its blue bar) in the last capture of NAME.
selected_tree_row() {
  convert "$OUT/$1.png" -crop 1x1000+100+0 txt:- | awk -F'[,:]' '!found && tolower($0) ~ /#3875d7/ { print $2; found = 1 }'
}

# The photo step is in front with the empty Pictures folder selected in the tree.
photo_step_ready_in_pictures() {
  capture start && [ -n "$(selected_tree_row start)" ] && below "$(spread_of start "$GRID")" 0.02
}

# The local order server, with a store of its own in $OUT/store (what a test puts there before
# is served), and a copy of the program whose ordering settings name it: linked files, and the
# two settings files written anew by sed, so the built program stays as it is. Sets `site` and
# QUILLORA.
use_local_order_server() {
  mkdir -p "$HOME/Documents" "$HOME/local"
  # The order center keeps its shared files in the machine's support folder, here the home's.
  export XDG_DOCUMENTS_DIR="$HOME/Documents" QUILLORA_LOCAL_SUPPORT="$HOME/local"
  "$ORDER_SERVER" --port 0 --data "$ORDER_DATA" --store "$OUT/store" >"$OUT/server.log" 2>&1 &
  screen_pids+=($!)
  wait_until 20 "the order server serves" grep -q serving "$OUT/server.log"
  site=$(sed -n 's|.*serving http://\([^ ]*\) .*|\1|p' "$OUT/server.log")
  rm -rf "$OUT/Quillora.app"
  cp -al "$(dirname "$QUILLORA")/../.." "$OUT/Quillora.app"
  for plist in "$OUT/Quillora.app/Contents/PlugIns/Cartane.bundle/Contents/Info.plist" \
               "$OUT/Quillora.app/Contents/PlugIns/Remsa.app/Contents/Info.plist"; do
    sed -i -e "s|orders\.zovanta\.com|$site|g" -e 's|<string>443</string>|<string>80</string>|' "$plist"
  done
  QUILLORA="$OUT/Quillora.app/Contents/MacOS/$(basename "$QUILLORA")"
}

# Drags the crop frame's upper left corner over the village panorama inwards, as a person
# crops, and waits until the frame follows (cropped.png against result.png in PICTURE).
PICTURE=1100x800+200+60 # most of the result view's picture, its crop frame included
crop_village_corner() {
  xdotool mousemove --sync 246 142 mousedown 1 mousemove --sync 290 170 mousemove --sync 330 200 \
    mouseup 1 mousemove --sync 800 990
  cropped() { capture cropped && ! below "$(distance_between cropped result "$PICTURE")" 0.005; }
  wait_until 10 "the crop frame follows the drag" cropped
}

# Straighten, then ten clicks on the clockwise button: the panorama turned by 1.0 degree. The
# panel is drawn once its angle reads where the result view's grey was flat; each click turns a
# tenth of a degree once the button's timer fires, so the next click waits for it, as a person
# sees the angle change before clicking again.
turn_one_degree() {
  click "$STRAIGHTEN"
  panel_shown() { capture angle && ! below "$(spread_of angle "$ANGLE")" 0.05; }
  wait_until 20 "the straighten panel shows its angle" panel_shown
  angle_changed() { capture angle && ! below "$(distance_between angle angle_before "$ANGLE")" 0.02; }
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    cp "$OUT/angle.png" "$OUT/angle_before.png"
    click "$TURN_CLOCKWISE"
    wait_until 10 "a click turned the panorama" angle_changed
  done
}

# Writes the order history's status file of the program's preferences from standard input;
# sets ORDER_STATUS to its path (after start_screen, which sets the preferences' folder).
write_order_status() {
  ORDER_STATUS="$XDG_CONFIG_HOME/com.zovanta.Ovelt/QUV/SubDir/history/orderstats.xml"
  mkdir -p "$(dirname "$ORDER_STATUS")"
  cat >"$ORDER_STATUS"
}

# A message the order core shows at start, in the middle of the screen over the empty Pictures
# folder's grid: flat white but for the one line that says the folder has no photos, which runs
# under the box's text and above its OK button. Waits for it (captured as WHAT.png) and says
# WHY while it does not come; `close_start_message` clicks OK and waits for it to go.
START_MESSAGE_TEXT=400x120+600+440
start_message_up() { capture "$1" && ! below "$(spread_of "$1" "$START_MESSAGE_TEXT")" 0.1; }
start_message_shown() {
  wait_until 30 "$2" start_message_up "$1"
}
start_message_gone() { capture closed && below "$(spread_of closed 400x40+600+545)" 0.02; }
close_start_message() {
  click "953 569"
  wait_until 10 "OK closes the message" start_message_gone
  main_window_shown || fail "the main window went with the message"
}

# Clicks POINT ("X Y") and waits until the command given after it succeeds. A click that left
# nothing changed for ten seconds is given again, as a person would on a loaded machine, three
# clicks at most; `clicks` (the caller's) says how many were given.
click_until_taken() {
  local point=$1 waits=0
  shift
  clicks=1
  click "$point"
  until "$@"; do
    if [ $((++waits)) -ge 20 ]; then
      [ "$clicks" -lt 3 ] || return 0
      echo "the click at $point was not taken; clicked again" >&2
      click "$point"
      clicks=$((clicks + 1)) waits=0
    fi
    sleep 0.5
  done
}

# The program's temporary folder, where it keeps its result file: one of the test's own, empty.
own_tmpdir() {
  export TMPDIR="$OUT/tmp"
  rm -rf "$TMPDIR"
  mkdir -p "$TMPDIR"
}

# The share of the progress window's bar that is filled in the capture NAME, the bar's
# surroundings given as WxH+X+Y.
bar_share() {
  local pixels
  pixels=$(convert "$OUT/$1.png" -crop "$2" +repage -fuzz 6% -fill black +opaque '#3875d7' \
    -fill white -opaque '#3875d7' -format '%[fx:mean*w*h]' info:)
  awk -v p="$pixels" 'BEGIN { printf "%.3f\n", p / (328 * 12) }'
}

# Save in the open export dialog, then waits for Panorama.JPG in Pictures (WHAT names it in the
# wait) and keeps it as the capture "saved", its size in `width` and `height`.
save_panorama_jpg() {
  click "975 628"
  saved() { [ -s "$HOME/Pictures/Panorama.JPG" ]; }
  wait_until 120 "$1 is saved as Panorama.JPG" saved
  convert "$HOME/Pictures/Panorama.JPG" "${FAST_PNG[@]}" "$OUT/saved.png"
  read -r width height <<<"$(identify -format '%w %h' "$OUT/saved.png")"
}

# Save... in the result view, and the keyboard given to the dialog once it shows.
open_save_dialog() {
  click "1511 265"
  local area=440x260+580+370  # where the panorama's white crop area was flat
  dialog_open() { capture dialog && ! below "$(spread_of dialog "$area")" 0.1; }
  wait_until 20 "the save dialog is open" dialog_open
  xdotool windowactivate --sync "$(dialog_window)"
}

# Waits for the photo step with the empty Pictures folder selected, then clicks Photos (the row
# above) and waits for its thumbnails. A click the tree did not take is given again
# (click_until_taken), unless the argument is "once": the test of the first click counts on one.
open_photos_folder() {
  wait_until 30 "the photo step shows the empty Pictures folder" photo_step_ready_in_pictures
  local pictures_row clicks=1
  pictures_row=$(selected_tree_row start)
  local photos="100 $((pictures_row + 7 - 18))"
  thumbnails_shown() { capture thumbnails && ! below "$(spread_of thumbnails "$GRID")" 0.1; }
  photos_taken() { thumbnails_shown || [ "$(selected_tree_row thumbnails)" != "$pictures_row" ]; }
  if [ "${1:-}" = once ]; then
    click "$photos"
  else
    click_until_taken "$photos" photos_taken
  fi
  wait_until 30 "the Photos folder's thumbnails are shown (Pictures at y=$pictures_row, $clicks click(s))" \
    thumbnails_shown
}

# Clicks a menu's title ("X Y"), waits until the menu shows in GEOMETRY (where the capture
# BEFORE showed it closed) and clicks its item ("X Y"): an item clicked before the menu is on
# screen lands on the window below, which closes the menu.
choose_menu_item() {
  local title=$1 item=$2 geometry=$3 before=$4 clicks=1
  menu_shown() { capture menu && ! below "$(distance_between menu "$before" "$geometry")" 0.05; }
  click_until_taken "$title" menu_shown
  wait_until 10 "the menu at $title is open ($clicks click(s))" menu_shown
  click "$item"
}

# The File menu opened by one click on its title and closed with Escape, each judged against the
# capture of NAME (the screen before).
file_menu_clicked_open_and_escaped() {
  local before=$1
  click "25 10"
  file_menu_open() { capture menu && ! below "$(distance_between menu "$before" "$FILE_MENU")" 0.05; }
  wait_until 10 "the File menu is open" file_menu_open
  xdotool key Escape
  file_menu_closed() { capture closed && below "$(distance_between closed "$before" "$FILE_MENU")" 0.02; }
  wait_until 10 "Escape closed the File menu" file_menu_closed
}

# File > Open Panorama..., then waits for its dialog over what the capture of NAME showed.
open_panorama_dialog() {
  local before=$1
  choose_menu_item "25 10" "60 45" "$FILE_MENU" "$before"
  dialog_open() { capture dialog && ! below "$(distance_between dialog "$before" "$OPEN_DIALOG")" 0.1; }
  wait_until 20 "the open dialog is shown" dialog_open
}

# The program started as a new user starts it: the media browser the program ships in place of
# the folder tree.
start_quillora_in_browser() {
  QUILLORA_LOCAL_SUPPORT="$(dirname "$(dirname "$QUILLORA")")/SharedSupport"
  export QUILLORA_LOCAL_SUPPORT
  unset QUILLORA_FOLDER_MODE
  start_quillora "$@"
}

# Pictures holding only a folder of the five slope photos, the program started in the media
# browser, which shows that folder as its first cell.
start_browser_with_slope_folder() {
  mkdir -p "$HOME/Pictures/slope"
  cp "$TESTDATA"/panorama/slope/*.jpg "$HOME/Pictures/slope/"
  start_quillora_in_browser
  wait_until 30 "the browser shows the slope folder as its first cell" first_cell_shows_folder folder
}

# A capture NAME made now, whose first cell shows a folder.
first_cell_shows_folder() { capture "$1" && first_cell_is_folder "$1"; }

# A capture NAME made now, showing an opened folder's photos: the first cell a picture.
folder_photos_shown() {
  capture "$1" && ! first_cell_is_folder "$1" && ! below "$(spread_of "$1" "$BROWSER_FIRST_PICTURE")" 0.05
}

# Whether the browser's first cell in the capture NAME shows a folder: the middle of its
# picture in the folder icon's yellow.
BROWSER_FIRST_PICTURE=120x90+24+94
first_cell_is_folder() {
  local rgb
  rgb=$(convert "$OUT/$1.png" -crop 1x1+84+145 -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:)
  read -r red green blue <<<"$rgb"
  [ "$red" -gt 200 ] && [ "$green" -gt 150 ] && [ "$green" -lt 230 ] && [ "$blue" -lt 130 ]
}

# A clip of the slope photo in the home's Videos, the program started in the media browser's
# mode, the clip chosen in its video list and Next clicked: the video step opens next. The clip
# has 125 frames, at 25 a second (5 s) or at the rate given.
start_with_a_video() {
  mkdir -p "$HOME/Videos"
  ffmpeg -v error -y -loop 1 -framerate "${1:-25}" -i "$TESTDATA/panorama/slope/image01.jpg" \
    -vf "crop=320:240:'n*10':'700'" -frames:v 125 -c:v mjpeg -q:v 3 "$HOME/Videos/clip.avi"
  export XDG_VIDEOS_DIR="$HOME/Videos"
  start_quillora_in_browser
  wait_until 30 "the video is listed" video_listed
  click "84 140"
  click "$NEXT_OR_STITCH"
}

# The Videos choice, clicked again while the list stays empty: the first click may come while the
# media browser is still starting, as a person would find.
video_listed() {
  click "1426 376"
  capture videos && ! below "$(spread_of videos 120x90+24+94)" 0.05
}
