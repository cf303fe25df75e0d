# Runs the web-export script on the slope photos, then checks what it wrote. The QuickTime VR
# part follows the bundle: without the movie builder the export must be refused, with it the
# hand-off must become the movie.
# -DDRIVE -DCHECK -DSCRIPTS -DBUILDER -DPHOTOS (paths joined by "|"), run in the test's folder.
cmake_minimum_required(VERSION 3.20)
include(quillora_drive_run)
set(out "${CMAKE_CURRENT_BINARY_DIR}/saved")
file(REMOVE_RECURSE "${CMAKE_CURRENT_BINARY_DIR}/data")
quillora_drive_fresh(saved)
if(EXISTS "${BUILDER}")
  set(mode present)
else()
  set(mode missing)
endif()
quillora_drive_script(script web_exports TEMPLATES "${SCRIPTS}/web_exports.drive.in" "${SCRIPTS}/qtvr_${mode}.drive.in"
  SET OUT "${out}")

# The builder runs on after the program; its output ends when it does. The program passes on
# what the builder writes only as a trace.
set(ENV{QUILLORA_LOG} debug)
quillora_drive_run(drive_out "${script}" ${PHOTOS})
quillora_drive_step("the exports are not as they should be" check_out "${CHECK}" "${out}" ${mode})

# The builder reports the picture it made the movie of, on the standard error it shares with the
# program when tracing (whose standard output stays its own): the panorama turned (its height
# becomes the width) with the former width cut down to a multiple of 24.
if(mode STREQUAL "present")
  string(REGEX MATCH "panorama=([0-9]+)x([0-9]+)" found "${check_out}")
  math(EXPR want_w "${CMAKE_MATCH_2}")
  math(EXPR want_h "${CMAKE_MATCH_1} / 24 * 24")
  if(NOT drive_out_errors MATCHES "image=([0-9]+)x([0-9]+)")
    message(FATAL_ERROR "the movie builder reported no picture")
  endif()
  if(NOT CMAKE_MATCH_1 EQUAL want_w OR NOT CMAKE_MATCH_2 EQUAL want_h)
    message(FATAL_ERROR "the movie was made of ${CMAKE_MATCH_1}x${CMAKE_MATCH_2}, not ${want_w}x${want_h}")
  endif()
  message(STATUS "the movie builder took a ${want_w}x${want_h} hand-off")
endif()
