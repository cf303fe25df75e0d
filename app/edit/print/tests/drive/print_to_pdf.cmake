# Runs a print drive script and renders the PDF it wrote with pdftoppm.
# -DDRIVE -DTEMPLATE -DNAME -DPHOTOS (paths joined by "|"), run in the test's folder.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" PHOTOS "${PHOTOS}")
set(pdf "${CMAKE_CURRENT_BINARY_DIR}/${NAME}.pdf")
file(REMOVE "${pdf}")
file(REMOVE_RECURSE "${CMAKE_CURRENT_BINARY_DIR}/config")
file(READ "${TEMPLATE}" script)
string(REPLACE "@OUT@" "${pdf}" script "${script}")
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${NAME}.drive" "${script}")
execute_process(COMMAND "${DRIVE}" "${CMAKE_CURRENT_BINARY_DIR}/${NAME}.drive" ${PHOTOS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "${out}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "quillora-drive failed (${status}):\n${out}${err}")
endif()
if(NOT EXISTS "${pdf}")
  message(FATAL_ERROR "no PDF was written to ${pdf}")
endif()
execute_process(COMMAND pdftoppm -png -r 50 "${pdf}" "${CMAKE_CURRENT_BINARY_DIR}/${NAME}_page"
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pdftoppm failed: ${err}")
endif()
