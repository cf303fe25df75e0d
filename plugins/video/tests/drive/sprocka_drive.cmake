# Runs a video step script on a video made here from a slope photo: "pan" moves a 320 x 240
# window to the right, "tilt" down, 5 s at 25 fps. The media browser is the staged one and the
# video lies in the user's Videos folder. -DDRIVE -DFFMPEG -DTESTDATA -DSUPPORT -DMOTION
# -DSCRIPT (a template: @OUT@ is the export folder) [-DEXPORTED=names checked in it, "|"
# separated] [-DDISPLAY=ON]; run in the test's folder.
cmake_minimum_required(VERSION 3.20)
set(here "${CMAKE_CURRENT_BINARY_DIR}")
foreach(folder videos exported tmp config data)
  file(REMOVE_RECURSE "${here}/${folder}")
  file(MAKE_DIRECTORY "${here}/${folder}")
endforeach()

if(MOTION STREQUAL "tilt")
  set(crop "crop=320:240:'800':'n*8'")
else()
  set(crop "crop=320:240:'n*10':'700'")
endif()
execute_process(COMMAND "${FFMPEG}" -v error -y -loop 1 -framerate 25 -i "${TESTDATA}/panorama/slope/image01.jpg"
                        -vf "${crop}" -frames:v 125 -c:v mjpeg -q:v 3 "${here}/videos/clip.avi"
                RESULT_VARIABLE status ERROR_VARIABLE ffmpeg_err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the test video could not be made: ${ffmpeg_err}")
endif()

file(READ "${SCRIPT}" script)
string(REPLACE "@OUT@" "${here}/exported" script "${script}")
get_filename_component(name "${SCRIPT}" NAME)
string(REPLACE ".in" "" name "${name}")
file(WRITE "${here}/${name}" "${script}")

set(ENV{QUILLORA_LOCAL_SUPPORT} "${SUPPORT}")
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
execute_process(COMMAND "${DRIVE}" ${display} "${here}/${name}"
                RESULT_VARIABLE status OUTPUT_VARIABLE drive_out ERROR_VARIABLE drive_err)
message(STATUS "${drive_out}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "quillora-drive failed (${status}):\n${drive_out}${drive_err}")
endif()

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
