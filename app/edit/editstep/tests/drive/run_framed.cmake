# Runs an edit-step drive script and checks the framed file it saved against the plain one:
# -DDRIVE -DCHECK -DTEMPLATE -DNAME -DPLAIN (relative to the saved folder, or absolute)
# -DCORNER (RRGGBB) [-DDARK=1] [-DPHOTOS (paths joined by "|")]; run in the test's folder.
cmake_minimum_required(VERSION 3.20)
include(quillora_drive_run)
set(out "${CMAKE_CURRENT_BINARY_DIR}/saved")
quillora_drive_fresh(saved)
quillora_drive_script(script ${NAME} TEMPLATES "${TEMPLATE}" SET OUT "${out}" PHOTO "${PHOTO}")
quillora_drive_run(drive_out "${script}" ${PHOTOS})
if(NOT IS_ABSOLUTE "${PLAIN}")
  set(PLAIN "${out}/${PLAIN}")
endif()
set(dark)
if(DARK)
  set(dark --dark-text)
endif()
quillora_drive_step("the framed panorama is not as expected" check_out
  "${CHECK}" "${out}/${FRAMED}" "${PLAIN}" "${CORNER}" ${dark})
