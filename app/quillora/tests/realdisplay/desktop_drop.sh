#!/usr/bin/env bash
# The village photos dragged from a file manager and dropped on the photo step are stitched by
# themselves (the automatic mode) and the result view shows the panorama.
. "$(dirname "$0")/screen.sh"
start_screen
mkdir -p "$HOME/Pictures"
start_quillora
wait_until 30 "the photo step is ready" photo_step_ready_in_pictures
window=$(xdotool search --onlyvisible --pid "$quillora_pid" --name '^Quillora$' | head -1)
"$XDND_DROP" "$window" 800 500 "$TESTDATA"/panorama/village/*.jpg || fail "the window did not take the drop"
wait_until 60 "the panorama is in the result view" result_view_shown
echo "the panorama showed $SECONDS s after the start"
