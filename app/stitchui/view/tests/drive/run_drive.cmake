# Runs a drive script whose "@DIR@" stands for the test's own folder (scripts name files by
# absolute paths): -DDRIVE -DTEMPLATE -DNAME, run in the test's folder.
cmake_minimum_required(VERSION 3.20)
file(READ "${TEMPLATE}" script)
string(REPLACE "@DIR@" "${CMAKE_CURRENT_BINARY_DIR}" script "${script}")
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${NAME}.drive" "${script}")
execute_process(COMMAND "${DRIVE}" "${CMAKE_CURRENT_BINARY_DIR}/${NAME}.drive"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "${out}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "quillora-drive failed (${status}):\n${out}${err}")
endif()
