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
