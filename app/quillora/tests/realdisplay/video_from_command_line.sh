#!/usr/bin/env bash
# A default start, as `./run.sh clip.mp4` makes it (nothing set about the media browser or the
# support folders): the video given on the command line opens in the video step, its picture
# shown and its times read. The program finds the media browser it ships with.
. "$(dirname "$0")/screen.sh"
start_screen
unset QUILLORA_LOCAL_SUPPORT QUILLORA_FOLDER_MODE
ffmpeg -v error -y -loop 1 -framerate 25 -i "$TESTDATA/panorama/slope/image01.jpg" \
  -vf "crop=320:240:'n*10':'700'" -frames:v 125 -pix_fmt yuv420p "$OUT/clip.mp4"
start_quillora "$OUT/clip.mp4"
TIME=240x24+200+773
PICTURE=800x400+300+150
BAR=180x400+15+150  # the player's black band left of the 4:3 picture
video_step() {
  capture video && ! below "$(spread_of video "$TIME")" 0.05 && ! below "$(spread_of video "$PICTURE")" 0.05 &&
    below "$(convert "$OUT/video.png" -crop "$BAR" +repage -colorspace gray -format '%[fx:mean]' info:)" 0.05
}
wait_until 30 "the video step shows the video's picture and times" video_step
