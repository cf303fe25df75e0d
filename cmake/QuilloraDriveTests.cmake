# Photos given relative are taken from the shared test data.
function(_quillora_drive_photos out_var)
  set(photos)
  foreach(photo ${ARGN})
    if(IS_ABSOLUTE "${photo}")
      list(APPEND photos "${photo}")
    else()
      list(APPEND photos "${QUILLORA_TESTDATA_DIR}/${photo}")
    endif()
  endforeach()
  set(${out_var} "${photos}" PARENT_SCOPE)
endfunction()

# The test's folder, <build>/drive-snaps/<name>/, where it runs and its snapshots land.
function(_quillora_drive_folder out_var name)
  set(out "${CMAKE_BINARY_DIR}/drive-snaps/${name}")
  file(MAKE_DIRECTORY "${out}")
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# quillora_add_drive_test(<name> <script> [photos...])
# Runs a committed drive script (relative to the calling folder) with quillora-drive under
# CTest, headless. Photos given relative are taken from the shared test data. Snapshots the
# script writes land in <build>/drive-snaps/<name>/; preferences in a folder of the test's own.
function(quillora_add_drive_test name script)
  _quillora_drive_photos(photos ${ARGN})
  _quillora_drive_folder(out ${name})
  add_test(NAME ${name}
    COMMAND quillora-drive "${CMAKE_CURRENT_SOURCE_DIR}/${script}" ${photos}
    WORKING_DIRECTORY "${out}")
  set_tests_properties(${name} PROPERTIES
    LABELS drive
    ENVIRONMENT "XDG_CONFIG_HOME=${out}/config;XDG_DATA_HOME=${out}/data")
endfunction()

# quillora_add_drive_script_test(<name> <cmake script> [PHOTOS photos...] [ARGS -D<var>=<value>...])
# Runs a CMake script (relative to the calling folder) that writes, runs and checks drive
# scripts itself, in the same folder and with the same preferences as above, headless. It gets
# DRIVE (quillora-drive), PHOTOS (taken as above) and ARGS, and includes quillora_drive_run for
# the steps such scripts share.
function(quillora_add_drive_script_test name script)
  cmake_parse_arguments(ARG "" "" "PHOTOS;ARGS" ${ARGN})
  _quillora_drive_photos(photos ${ARG_PHOTOS})
  string(REPLACE ";" "|" photos "${photos}")
  _quillora_drive_folder(out ${name})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DCMAKE_MODULE_PATH=${CMAKE_SOURCE_DIR}/cmake
      -DDRIVE=$<TARGET_FILE:quillora-drive> "-DPHOTOS=${photos}" ${ARG_ARGS}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/${script}
    WORKING_DIRECTORY "${out}")
  set_tests_properties(${name} PROPERTIES
    LABELS drive
    ENVIRONMENT "XDG_CONFIG_HOME=${out}/config;XDG_DATA_HOME=${out}/data;QUILLORA_BACKEND=headless")
endfunction()
