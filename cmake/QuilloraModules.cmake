# quillora_add_subdirectories(<dir>...): adds each listed sub-folder in the order given; a
# missing one fails the configure step. Below a top folder each sub-folder is a module: its
# tests carry the label "<top>/<sub>" (e.g. app/intake), so `ctest -L app/intake` runs them.
macro(quillora_add_subdirectories)
  foreach(sub ${ARGN})
    add_subdirectory(${sub})
    get_filename_component(_quillora_parent "${CMAKE_CURRENT_SOURCE_DIR}" DIRECTORY)
    if(_quillora_parent STREQUAL CMAKE_SOURCE_DIR)
      file(RELATIVE_PATH _quillora_module "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/${sub}")
      set_property(DIRECTORY ${sub} APPEND PROPERTY LABELS "${_quillora_module}")
    endif()
  endforeach()
endmacro()
