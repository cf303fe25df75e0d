# Runs a print drive script and renders the PDF it wrote with pdftoppm.
# -DDRIVE -DTEMPLATE -DNAME -DPHOTOS (paths joined by "|"), run in the test's folder.
cmake_minimum_required(VERSION 3.20)
include(quillora_drive_run)
set(pdf "${CMAKE_CURRENT_BINARY_DIR}/${NAME}.pdf")
file(REMOVE "${pdf}")
quillora_drive_fresh()
quillora_drive_script(script ${NAME} TEMPLATES "${TEMPLATE}" SET OUT "${pdf}")
quillora_drive_run(drive_out "${script}" ${PHOTOS})
if(NOT EXISTS "${pdf}")
  message(FATAL_ERROR "no PDF was written to ${pdf}")
endif()
quillora_drive_step("pdftoppm failed" pdftoppm_out
  pdftoppm -png -r 50 "${pdf}" "${CMAKE_CURRENT_BINARY_DIR}/${NAME}_page")
