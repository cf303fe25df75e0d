#!/usr/bin/env bash
# A video chosen in the media browser's video list opens in the video step, and Play moves its
# position on.
. "$(dirname "$0")/screen.sh"
start_screen
mkdir -p "$HOME/Videos"
ffmpeg -v error -y -loop 1 -framerate 25 -i "$TESTDATA/panorama/slope/image01.jpg" \
  -vf "crop=320:240:'n*10':'700'" -frames:v 125 -c:v mjpeg -q:v 3 "$HOME/Videos/clip.avi"
export XDG_VIDEOS_DIR="$HOME/Videos"
export QUILLORA_LOCAL_SUPPORT="$(dirname "$(dirname "$QUILLORA")")/SharedSupport"
start_quillora
# The Videos choice, clicked again while the list stays empty: the first click may come while the
# media browser is still starting, as a person would find.
video_listed() {
  click "1426 376"
  capture videos && ! below "$(spread_of videos 120x90+24+94)" 0.05
}
wait_until 30 "the video is listed" video_listed
click "84 140"
click "$NEXT_OR_STITCH"
TIME=240x24+200+773
video_step() { capture video && ! below "$(spread_of video "$TIME")" 0.05; }
wait_until 30 "the video step shows the video's times" video_step
click "30 785"  # Play
playing() { capture playing && ! below "$(distance_between playing video "$TIME")" 0.02; }
wait_until 10 "the position moves" playing
