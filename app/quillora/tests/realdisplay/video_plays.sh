#!/usr/bin/env bash
# A video chosen in the media browser's video list opens in the video step, and Play moves its
# position on.
. "$(dirname "$0")/screen.sh"
start_screen
# Playing to the end puts the position back at the start: a clip of 31 s still plays when the
# last look at the position comes, however late a loaded machine makes the first.
start_with_a_video 4
TIME=240x24+200+773
video_step() { capture video && ! below "$(spread_of video "$TIME")" 0.05; }
wait_until 30 "the video step shows the video's times" video_step
click "30 785"  # Play
playing() { capture playing && ! below "$(distance_between playing video "$TIME")" 0.02; }
wait_until 10 "the position moves" playing
