# quillora_add_drive_test(<name> <script> [photos...])
# Runs a committed drive script (relative to the calling folder) with quillora-drive under
# CTest, headless. Photos given relative are taken from the shared test data. Snapshots the
# script writes land in <build>/drive-snaps/<name>/; preferences in a folder of the test's own.
function(quillora_add_drive_test name script)
  set(photos)
  foreach(photo ${ARGN})
    if(IS_ABSOLUTE "${photo}")
      list(APPEND photos "${photo}")
    else()
      list(APPEND photos "${QUILLORA_TESTDATA_DIR}/${photo}")
    endif()
  endforeach()
  set(out "${CMAKE_BINARY_DIR}/drive-snaps/${name}")
  file(MAKE_DIRECTORY "${out}")
  add_test(NAME ${name}
    COMMAND quillora-drive "${CMAKE_CURRENT_SOURCE_DIR}/${script}" ${photos}
    WORKING_DIRECTORY "${out}")
  set_tests_properties(${name} PROPERTIES
    LABELS drive
    ENVIRONMENT "XDG_CONFIG_HOME=${out}/config;XDG_DATA_HOME=${out}/data")
endfunction()
