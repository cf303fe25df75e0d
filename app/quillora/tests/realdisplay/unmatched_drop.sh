#!/usr/bin/env bash
# The two ends of the slope, which share no detail, dragged from a file manager onto the photo
# step: before any result the program names them and offers to go back; Yes goes back to the
# photo step, which shows their folder.
. "$(dirname "$0")/screen.sh"
start_screen
mkdir -p "$HOME/Pictures"
start_quillora
wait_until 30 "the photo step is ready" photo_step_ready_in_pictures
main=$(xdotool search --onlyvisible --pid "$quillora_pid" --name '^Quillora$' | head -1)
"$XDND_DROP" "$main" 800 500 "$TESTDATA"/panorama/slope/image02.jpg "$TESTDATA"/panorama/slope/image04.jpg ||
  fail "the window did not take the drop"
# The message box (420 x 170), not the progress window, which shares the title.
others() { xdotool search --onlyvisible --pid "$quillora_pid" --name '^Quillora$' | grep -vx "$main"; }
message_box() {
  local window
  for window in $(others); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH" = 420 ] && [ "$HEIGHT" = 170 ] && echo "$window" && return 0
  done
  return 1
}
wait_until 60 "the message naming the photos is shown" message_box
box=$(message_box)
capture warning
result_view_shown && fail "the result view came before the message"
# Yes is the box's last button, near its bottom right corner.
eval "$(xdotool getwindowgeometry --shell "$box")"
click "$((X + WIDTH - 56)) $((Y + HEIGHT - 25))"
back_in_photo_step() {
  ! message_box && capture back && ! below "$(spread_of back "$GRID")" 0.1 && ! result_view_shown
}
wait_until 30 "Yes went back to the photo step with the slope's photos" back_in_photo_step
