#!/usr/bin/env bash
# A mosaic made from a video in the video step shows in the result view; Back there leads to the
# video step again, with no question about a mosaic nobody edited, the video open (its times
# shown) and Stitch enabled, so a new mosaic can be made.
. "$(dirname "$0")/screen.sh"
start_screen
start_with_a_video
TIME=240x24+200+773
VIDEO_STITCH="1542 913"
RESULT_BACK="1511 912"
video_step() { capture video && ! below "$(spread_of video "$TIME")" 0.05; }
# A mosaic's result view has no manual seams button: its four top buttons and a picture show.
convert expected/result_actions.png -crop 160x100+0+0 +repage "${FAST_PNG[@]}" "$OUT/actions_top.png"
mosaic_shown() {
  capture mosaic && below "$(distance_to mosaic 160x100+1432+215 "$OUT/actions_top.png")" 0.08 &&
    ! below "$(spread_of mosaic "$PREVIEW")" 0.05
}
wait_until 30 "the video step shows the video's times" video_step
click "$VIDEO_STITCH"
wait_until 90 "the mosaic is in the result view" mosaic_shown
click "$RESULT_BACK"
back_in_video_step() { capture back && ! below "$(spread_of back "$TIME")" 0.05 && ! mosaic_shown; }
wait_until 30 "Back leads to the video step with the video open" back_in_video_step
# A second mosaic from the same video: the step is no dead end.
click "$VIDEO_STITCH"
wait_until 90 "a second mosaic is in the result view" mosaic_shown
