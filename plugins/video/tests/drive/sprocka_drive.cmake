# Runs a video step script on a video made here from a slope photo: "pan" moves a 320 x 240
# window to the right, "tilt" down, 5 s at 25 fps; "damaged" is the pan with text written over
# 64 bytes at five places through the middle third of the file; -DSECOND_VIDEO=ON adds short.avi,
# the same pan cut to 3 s. The media browser is the staged one and the
# video lies in the user's Videos folder. -DDRIVE -DFFMPEG -DTESTDATA -DSUPPORT -DMOTION
# -DSCRIPT (a template: @OUT@ is the export folder) [-DEXPORTED=names checked in it, "|"
# separated] [-DDISPLAY=ON]; run in the test's folder.
cmake_minimum_required(VERSION 3.20)
include(quillora_drive_run)
set(here "${CMAKE_CURRENT_BINARY_DIR}")
quillora_drive_fresh(videos exported tmp config data)

if(MOTION STREQUAL "tilt")
  set(crop "crop=320:240:'800':'n*8'")
else()
  set(crop "crop=320:240:'n*10':'700'")
endif()
quillora_drive_step("the test video could not be made" ffmpeg_out
  "${FFMPEG}" -v error -y -loop 1 -framerate 25 -i "${TESTDATA}/panorama/slope/image01.jpg"
  -vf "${crop}" -frames:v 125 -c:v mjpeg -q:v 3 "${here}/videos/clip.avi")
if(SECOND_VIDEO)
  quillora_drive_step("the second test video could not be made" ffmpeg_out
    "${FFMPEG}" -v error -y -loop 1 -framerate 25 -i "${TESTDATA}/panorama/slope/image01.jpg"
    -vf "${crop}" -frames:v 75 -c:v mjpeg -q:v 3 "${here}/videos/short.avi")
endif()
if(MOTION STREQUAL "damaged")
  file(SIZE "${here}/videos/clip.avi" size)
  file(WRITE "${here}/damage.txt" "Damage written by the test over the picture data of the video!!!")
  foreach(place RANGE 4)
    math(EXPR at "${size} / 3 + ${size} / 3 * ${place} / 5")
    quillora_drive_step("the test video could not be damaged" dd_out
      dd "if=${here}/damage.txt" "of=${here}/videos/clip.avi" bs=1 "seek=${at}" conv=notrunc status=none)
  endforeach()
endif()

get_filename_component(name "${SCRIPT}" NAME_WE)
quillora_drive_script(script ${name} TEMPLATES "${SCRIPT}" SET OUT "${here}/exported")

set(ENV{QUILLORA_LOCAL_SUPPORT} "${SUPPORT}")
unset(ENV{QUILLORA_FOLDER_MODE})
set(ENV{XDG_VIDEOS_DIR} "${here}/videos")
set(ENV{XDG_CONFIG_HOME} "${here}/config")
set(ENV{XDG_DATA_HOME} "${here}/data")
set(ENV{TMPDIR} "${here}/tmp")
# The plug-in shares the program's toolkit: two definitions of each shared global, both
# resolved to the program's. A sanitizer build still reports definitions that differ in size.
if(DEFINED ENV{ASAN_OPTIONS})
  set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_odr_violation=1")
else()
  set(ENV{ASAN_OPTIONS} "detect_odr_violation=1")
endif()
set(display)
if(DISPLAY)
  set(display --display)
endif()
quillora_drive_run(drive_out ${display} "${script}")

if(EXPORTED)
  string(REPLACE "|" ";" EXPORTED "${EXPORTED}")
  foreach(file ${EXPORTED})
    if(NOT EXISTS "${here}/exported/${file}")
      file(GLOB written RELATIVE "${here}/exported" "${here}/exported/*")
      message(FATAL_ERROR "${file} was not exported; the folder holds: ${written}")
    endif()
  endforeach()
endif()

# The kept frames' files go with the stitch or with the program's temporary folder.
file(GLOB_RECURSE left "${here}/tmp/*Selectd*")
if(left)
  message(FATAL_ERROR "frame files were left behind: ${left}")
endif()
