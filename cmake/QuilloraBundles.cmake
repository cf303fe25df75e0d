# Helpers that stage deliverables into the bundle-like folder tree beside the program.

# quillora_stage_shared_library(<target>): Tessaro, Murella, Ordrel and the web engine module go
# to Contents/Frameworks.
function(quillora_stage_shared_library target)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${QUILLORA_FRAMEWORKS_DIR}")
endfunction()

# quillora_add_plugin_bundle(<target> NAME <Name> INFO_PLIST <file> DEST <folder>
#                            [RESOURCES <dir>] SOURCES ...)
# A MODULE library staged as <DEST>/<Name>.bundle/Contents/MacOS/<Name>.so with its
# Info.plist and Resources/; hidden visibility and -Bsymbolic so equal export names
# in two plug-ins never bind to each other. HOST_TOOLKIT leaves out -Bsymbolic: a plug-in
# that opens its windows in the host's program binds the toolkit to the host's one copy.
function(quillora_add_plugin_bundle target)
  cmake_parse_arguments(ARG "HOST_TOOLKIT" "NAME;INFO_PLIST;DEST;RESOURCES" "SOURCES" ${ARGN})
  set(contents "${ARG_DEST}/${ARG_NAME}.bundle/Contents")
  add_library(${target} MODULE ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${ARG_NAME}"
    SUFFIX ".so"
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY "${contents}/MacOS")
  if(NOT ARG_HOST_TOOLKIT)
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
  endif()
  # From <app>/Contents/PlugIns/<Name>.bundle/Contents/MacOS to the application's Frameworks.
  set_property(TARGET ${target} APPEND PROPERTY BUILD_RPATH "$ORIGIN/../../../../Frameworks")
  if(ARG_INFO_PLIST)
    configure_file("${ARG_INFO_PLIST}" "${contents}/Info.plist" COPYONLY)
  endif()
  if(ARG_RESOURCES)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory "${ARG_RESOURCES}" "${contents}/Resources")
  endif()
endfunction()

# quillora_add_program_bundle(<target> NAME <Name> INFO_PLIST <file> DEST <folder>
#                             [RESOURCES <dir>] [LANGUAGE <dir>] SOURCES ...)
# An executable staged as <DEST>/<Name>.app/Contents/MacOS/<Name> with its Info.plist,
# Resources/ and Language/ (<dir>/<folder>/<lang>/... copied as they are), so it runs in
# place and finds its bundle from its own path. It finds the shared libraries of
# Contents/Frameworks, its own or, for a helper staged in the PlugIns folder of another
# application (Remsa beside Cartane), that application's.
function(quillora_add_program_bundle target)
  cmake_parse_arguments(ARG "" "NAME;INFO_PLIST;DEST;RESOURCES;LANGUAGE" "SOURCES" ${ARGN})
  set(contents "${ARG_DEST}/${ARG_NAME}.app/Contents")
  add_executable(${target} ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${ARG_NAME}"
    RUNTIME_OUTPUT_DIRECTORY "${contents}/MacOS"
    BUILD_RPATH "$ORIGIN/../Frameworks;$ORIGIN/../../../../Frameworks")
  if(ARG_INFO_PLIST)
    configure_file("${ARG_INFO_PLIST}" "${contents}/Info.plist" COPYONLY)
  endif()
  if(ARG_RESOURCES)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory "${ARG_RESOURCES}" "${contents}/Resources")
  endif()
  if(ARG_LANGUAGE)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory "${ARG_LANGUAGE}" "${contents}/Language")
  endif()
endfunction()
