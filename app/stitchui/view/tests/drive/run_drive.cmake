# Runs a drive script whose "@DIR@" stands for the test's own folder (scripts name files by
# absolute paths; "@DIR@/saved" starts empty): -DDRIVE -DTEMPLATE -DNAME [-DPHOTOS], run in the
# test's folder.
cmake_minimum_required(VERSION 3.20)
include(quillora_drive_run)
quillora_drive_fresh(saved)
quillora_drive_script(script ${NAME} TEMPLATES "${TEMPLATE}" SET DIR "${CMAKE_CURRENT_BINARY_DIR}")
quillora_drive_run(drive_out "${script}" ${PHOTOS})
