# Runs the manual-road script on the slope photos and compares what it saved: the panorama
# saved after a seam edit has the size of the first and other pixels; a third was saved after
# fine-tuning. -DDRIVE -DCHECK -DTEMPLATE -DPHOTOS (paths joined by "|"), run in the test's folder.
cmake_minimum_required(VERSION 3.20)
include(quillora_drive_run)
set(out "${CMAKE_CURRENT_BINARY_DIR}/saved")
quillora_drive_fresh(saved)
quillora_drive_script(script manual_road TEMPLATES "${TEMPLATE}" SET OUT "${out}")
quillora_drive_run(drive_out "${script}" ${PHOTOS})
quillora_drive_step("the saved panoramas do not compare as they should" check_out
  "${CHECK}" "${out}/Panorama.JPG" "${out}/Panorama1.JPG" "${out}/Panorama2.JPG")
