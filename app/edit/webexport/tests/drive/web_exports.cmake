# Runs the web-export script on the slope photos, then checks what it wrote. The QuickTime VR
# part follows the bundle: without the movie builder the export must be refused, with it the
# hand-off must become the movie.
# -DDRIVE -DCHECK -DSCRIPTS -DBUILDER -DPHOTOS (paths joined by "|"), run in the test's folder.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" PHOTOS "${PHOTOS}")
set(out "${CMAKE_CURRENT_BINARY_DIR}/saved")
file(REMOVE_RECURSE "${out}" "${CMAKE_CURRENT_BINARY_DIR}/config" "${CMAKE_CURRENT_BINARY_DIR}/data")
file(MAKE_DIRECTORY "${out}")
if(EXISTS "${BUILDER}")
  set(mode present)
else()
  set(mode missing)
endif()
file(READ "${SCRIPTS}/web_exports.drive.in" script)
file(READ "${SCRIPTS}/qtvr_${mode}.drive.in" tail)
string(APPEND script "${tail}")
string(REPLACE "@OUT@" "${out}" script "${script}")
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/web_exports.drive" "${script}")

# The builder runs on after the program; its output ends when it does.
execute_process(COMMAND "${DRIVE}" "${CMAKE_CURRENT_BINARY_DIR}/web_exports.drive" ${PHOTOS}
                RESULT_VARIABLE status OUTPUT_VARIABLE drive_out ERROR_VARIABLE drive_err)
message(STATUS "${drive_out}${drive_err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "quillora-drive failed (${status})")
endif()
execute_process(COMMAND "${CHECK}" "${out}" ${mode} RESULT_VARIABLE status OUTPUT_VARIABLE check_out
                ERROR_VARIABLE check_err)
message(STATUS "${check_out}${check_err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the exports are not as they should be")
endif()

# The builder reports the picture it made the movie of: the panorama turned (its height
# becomes the width) with the former width cut down to a multiple of 24.
if(mode STREQUAL "present")
  string(REGEX MATCH "panorama=([0-9]+)x([0-9]+)" found "${check_out}")
  math(EXPR want_w "${CMAKE_MATCH_2}")
  math(EXPR want_h "${CMAKE_MATCH_1} / 24 * 24")
  if(NOT drive_out MATCHES "image=([0-9]+)x([0-9]+)")
    message(FATAL_ERROR "the movie builder reported no picture")
  endif()
  if(NOT CMAKE_MATCH_1 EQUAL want_w OR NOT CMAKE_MATCH_2 EQUAL want_h)
    message(FATAL_ERROR "the movie was made of ${CMAKE_MATCH_1}x${CMAKE_MATCH_2}, not ${want_w}x${want_h}")
  endif()
  message(STATUS "the movie builder took a ${want_w}x${want_h} hand-off")
endif()
