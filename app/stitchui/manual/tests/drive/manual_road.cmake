# Runs the manual-road script on the slope photos and compares what it saved: the panorama
# saved after a seam edit has the size of the first and other pixels; a third was saved after
# fine-tuning. -DDRIVE -DCHECK -DTEMPLATE -DPHOTOS (paths joined by "|"), run in the test's folder.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" PHOTOS "${PHOTOS}")
set(out "${CMAKE_CURRENT_BINARY_DIR}/saved")
file(REMOVE_RECURSE "${out}" "${CMAKE_CURRENT_BINARY_DIR}/config")
file(MAKE_DIRECTORY "${out}")
file(READ "${TEMPLATE}" script)
string(REPLACE "@OUT@" "${out}" script "${script}")
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/manual_road.drive" "${script}")
execute_process(COMMAND "${DRIVE}" "${CMAKE_CURRENT_BINARY_DIR}/manual_road.drive" ${PHOTOS}
                RESULT_VARIABLE status OUTPUT_VARIABLE drive_out ERROR_VARIABLE drive_err)
message(STATUS "${drive_out}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "quillora-drive failed (${status}):\n${drive_out}${drive_err}")
endif()
execute_process(COMMAND "${CHECK}" "${out}/Panorama.JPG" "${out}/Panorama1.JPG" "${out}/Panorama2.JPG"
                RESULT_VARIABLE status OUTPUT_VARIABLE check_out ERROR_VARIABLE check_err)
message(STATUS "${check_out}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${check_out}${check_err}")
endif()
