# Runs the straighten script on photos and checks what it saved: the second file has the first
# one's size and matches the first turned 2 degrees clockwise about its centre far better than
# turned the other way.
# -DDRIVE -DCOMPARE -DTEMPLATE -DNAME -DPHOTOS (paths joined by "|"), run in the test's folder.
cmake_minimum_required(VERSION 3.20)

string(REPLACE "|" ";" PHOTOS "${PHOTOS}")
set(out "${CMAKE_CURRENT_BINARY_DIR}/saved")
file(REMOVE_RECURSE "${out}" "${CMAKE_CURRENT_BINARY_DIR}/config")
file(MAKE_DIRECTORY "${out}")
file(READ "${TEMPLATE}" script)
string(REPLACE "@OUT@" "${out}" script "${script}")
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${NAME}.drive" "${script}")

execute_process(COMMAND "${DRIVE}" "${CMAKE_CURRENT_BINARY_DIR}/${NAME}.drive" ${PHOTOS}
                RESULT_VARIABLE status OUTPUT_VARIABLE drive_out ERROR_VARIABLE drive_err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "quillora-drive failed (${status}):\n${drive_out}${drive_err}")
endif()
message(STATUS "${drive_out}")
execute_process(COMMAND "${COMPARE}" "${out}/Panorama.JPG" "${out}/Panorama1.JPG" 2
                RESULT_VARIABLE status OUTPUT_VARIABLE compare_out ERROR_VARIABLE compare_err)
message(STATUS "${compare_out}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the straightened panorama does not match (${status}):\n${compare_out}${compare_err}")
endif()
