#!/usr/bin/env bash
# A default start, as `./run.sh clip.mp4` makes it (nothing set about the media browser or the
# support folders): the video given on the command line opens in the video step, its frames
# shown and its times read. The program finds the media browser it ships with.
. "$(dirname "$0")/screen.sh"
start_screen
unset QUILLORA_LOCAL_SUPPORT QUILLORA_FOLDER_MODE
ffmpeg -v error -y -loop 1 -framerate 25 -i "$TESTDATA/panorama/slope/image01.jpg" \
  -vf "crop=320:240:'n*10':'700'" -frames:v 125 -pix_fmt yuv420p "$OUT/clip.mp4"
start_quillora "$OUT/clip.mp4"
TIME=240x24+200+773
FRAMES=1000x90+200+840
video_step() {
  capture video && ! below "$(spread_of video "$TIME")" 0.05 && ! below "$(spread_of video "$FRAMES")" 0.05
}
wait_until 30 "the video step shows the video's times and frames" video_step
