#!/usr/bin/env bash
# Escape on the stitch's progress window does what its Cancel does: the stitch stops, the
# window goes and the photo step comes back, with no result left behind.
. "$(dirname "$0")/screen.sh"
start_screen
own_tmpdir
start_quillora_slowly "$TESTDATA"/panorama/slope/*.jpg
progress_shown() { dialog_window; }
wait_until 60 "the progress window is on screen" progress_shown
xdotool windowactivate --sync "$(dialog_window)" key Escape
capture escaped
progress_gone() { ! dialog_window; }
wait_until 30 "Escape closed the progress window" progress_gone
# The photo step takes input again: its Panorama choices are drawn in black, not greyed.
PANORAMA_CHOICES=180x110+1395+80
photo_step_back() { capture back && ! below "$(contrast_in back "$PANORAMA_CHOICES")" 7; }
wait_until 30 "the photo step is back" photo_step_back
result_view_shown && fail "the stitch went on to the result view"
[ -z "$(find "$TMPDIR" -name 'Result.*')" ] || fail "a result is left: $(find "$TMPDIR" -name 'Result.*')"
echo "the Panorama choices' contrast went from $(contrast_in escaped "$PANORAMA_CHOICES") to $(contrast_in back "$PANORAMA_CHOICES")"
