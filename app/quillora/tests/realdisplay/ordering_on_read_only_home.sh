#!/usr/bin/env bash
# On a home whose order data folder lies on a read-only disk, the photo step's Order prints
# says in its box that online ordering is not available because the order data folder is
# read-only, and names it; OK closes the box. The program runs in a user, mount and network
# namespace of its own (skipped where none can be made), whose preferences folder is a read-only
# tmpfs at a fixed place, so the box's words are the same on every machine. Snapshot:
# snapshots/ordering_on_read_only_home.png.
. "$(dirname "$0")/screen.sh"
start_screen
# The folder tree, as for every test under CTest: the media browser would save its place at
# once and so first tell that the settings cannot be saved there.
export QUILLORA_FOLDER_MODE=1
# The order core's shared files in the home too, not in the machine's support folder.
mkdir -p "$HOME/Pictures" "$HOME/local"
export QUILLORA_LOCAL_SUPPORT="$HOME/local"
if ! unshare --user --map-root-user --mount --net true 2>/dev/null; then
  echo "SKIP: no user, mount and network namespace can be made here"
  exit 77
fi
# /mnt gets a tmpfs of the namespace's own, with a read-only one over its preferences folder;
# each exec keeps the process id the test waits on.
on_read_only_home=$OUT/on_read_only_home.sh
cat >"$on_read_only_home" <<SCRIPT
#!/usr/bin/env bash
mount -t tmpfs tmpfs /mnt && mkdir -p /mnt/home/.config && mount -t tmpfs -o ro tmpfs /mnt/home/.config || exit 3
export XDG_CONFIG_HOME=/mnt/home/.config
exec "$QUILLORA" "\$@"
SCRIPT
chmod +x "$on_read_only_home"

QUILLORA=unshare
start_quillora --user --map-root-user --mount --net "$on_read_only_home"
click "800 990"  # the window takes the focus if the window manager did not give it
ORDER_PRINTS="1488 315"  # the photo step's Order prints
BUTTON=200x30+1390+300   # around it
photo_step_shown() { capture start && ! below "$(spread_of start "$BUTTON")" 0.05; }
wait_until 30 "the photo step shows Order prints" photo_step_shown
BOX=400x90+600+450       # the box's icon and words
told() {
  window_of_size 420x170 && capture read_only_home &&
    below "$(distance_to read_only_home "$BOX" expected/ordering_on_read_only_home.png)" 0.05
}
click "$ORDER_PRINTS"
wait_until 60 "Order prints says that the order data folder is read-only" told
box=$(window_of_size 420x170) || fail "the box went before OK"
eval "$(xdotool getwindowgeometry --shell "$box")"
click "$((X + 363)) $((Y + 143))"  # OK, from the box's top left corner
box_gone() { ! window_of_size 420x170; }
wait_until 20 "OK closes the box" box_gone
main_window_shown || fail "the main window went with the box"
echo "the box at $(distance_to read_only_home "$BOX" expected/ordering_on_read_only_home.png) from the expected words"
