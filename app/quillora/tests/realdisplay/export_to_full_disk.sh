#!/usr/bin/env bash
# Saving an edited panorama onto a disk that has no room left says so in a message box that
# names the file, and leaves the panorama unsaved: closing still asks whether to save it. The Pictures
# folder the export dialog offers is a small disk of the program's own (a tmpfs in a mount
# namespace of its own). Captures: full_disk_message.png, quit_still_asks.png.
. "$(dirname "$0")/screen.sh"
start_screen
mkdir -p "$HOME/Pictures"
if ! unshare --mount --propagation private true 2>/dev/null &&
  ! unshare --user --map-root-user --mount --propagation private true 2>/dev/null; then
  echo "SKIP: no mount namespace can be made here"
  exit 77
fi
as_user=()
unshare --mount --propagation private true 2>/dev/null || as_user=(--user --map-root-user)
# The program on a 64 KB disk over Pictures; each exec keeps the process id the test waits on.
on_small_disk=$OUT/on_small_disk.sh
cat >"$on_small_disk" <<SCRIPT
#!/usr/bin/env bash
mount -t tmpfs -o size=64k tmpfs "\$HOME/Pictures" || exit 3
exec "$QUILLORA" "\$@"
SCRIPT
chmod +x "$on_small_disk"
QUILLORA=unshare
start_quillora "${as_user[@]}" --mount --propagation private "$on_small_disk" "$TESTDATA"/panorama/village/*.jpg
wait_until 60 "the panorama is in the result view" result_view_shown
# The edit that closing asks about.
crop_village_corner
capture result

SAVE="1510 264"          # the result view's Save...
EXPORT_SAVE="975 628"    # the export dialog's Save
DIALOG_CORNER=60x20+580+600
export_dialog_shown() {
  capture dialog || return 1
  convert "$OUT/dialog.png" -crop "$DIALOG_CORNER" +repage -colorspace gray -format '%[fx:mean]' info: |
    awk '{ exit !($1 > 0.8 && $1 < 0.95) }'
}
click "$SAVE"
wait_until 20 "the export dialog is open" export_dialog_shown
click "$EXPORT_SAVE"

message_shown() { window_of_size 480x230 && capture full_disk_message; }
wait_until 60 "a message box tells that the disk is full" message_shown
! below "$(distance_between full_disk_message result 1600x1000+0+0)" 0.01 || fail "nothing was shown over the result view"

# OK closes it (clicked: the window manager need not have focused the box); the panorama is
# still unsaved, so closing the window asks.
box=$(window_of_size 480x230) || fail "the message box went before OK"
eval "$(xdotool getwindowgeometry --shell "$box")"
click "$((X + 424)) $((Y + 204))"  # OK, from the box's top left corner
message_gone() { ! window_of_size 480x230 && capture message_closed; }
wait_until 20 "the message box closes" message_gone
click "1582 36"  # the main window's close box
# The question's box found and drawn over the panorama.
question_shown() {
  window_of_size 420x170 && capture quit_still_asks &&
    ! below "$(distance_between quit_still_asks message_closed 1600x1000+0+0)" 0.01
}
wait_until 20 "closing asks whether to save the panorama" question_shown
