# Helpers that stage deliverables into the bundle-like folder tree beside the program.

# quillora_stage_shared_library(<target>): Tessaro, Murella, Ordrel go to Contents/Frameworks.
function(quillora_stage_shared_library target)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${QUILLORA_FRAMEWORKS_DIR}")
endfunction()

# quillora_add_plugin_bundle(<target> NAME <Name> INFO_PLIST <file> DEST <folder>
#                            [RESOURCES <dir>] SOURCES ...)
# A MODULE library staged as <DEST>/<Name>.bundle/Contents/MacOS/<Name>.so with its
# Info.plist and Resources/; hidden visibility and -Bsymbolic so equal export names
# in two plug-ins never bind to each other.
function(quillora_add_plugin_bundle target)
  cmake_parse_arguments(ARG "" "NAME;INFO_PLIST;DEST;RESOURCES" "SOURCES" ${ARGN})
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
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
  if(ARG_INFO_PLIST)
    configure_file("${ARG_INFO_PLIST}" "${contents}/Info.plist" COPYONLY)
  endif()
  if(ARG_RESOURCES)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory "${ARG_RESOURCES}" "${contents}/Resources")
  endif()
endfunction()
