# Runs the straighten script on photos and checks what it saved: the second file has the first
# one's size and matches the first turned 2 degrees clockwise about its centre far better than
# turned the other way.
# -DDRIVE -DCOMPARE -DTEMPLATE -DNAME -DPHOTOS (paths joined by "|"), run in the test's folder.
cmake_minimum_required(VERSION 3.20)
include(quillora_drive_run)
set(out "${CMAKE_CURRENT_BINARY_DIR}/saved")
quillora_drive_fresh(saved)
quillora_drive_script(script ${NAME} TEMPLATES "${TEMPLATE}" SET OUT "${out}")
quillora_drive_run(drive_out "${script}" ${PHOTOS})
quillora_drive_step("the straightened panorama does not match" compare_out
  "${COMPARE}" "${out}/Panorama.JPG" "${out}/Panorama1.JPG" 2)
