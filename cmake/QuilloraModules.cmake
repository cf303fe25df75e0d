# quillora_add_subdirectories(<dir>...): adds each listed sub-folder in the order given; a
# missing one fails the configure step. Below a top folder each sub-folder is a module: its
# tests, and those of the folders under it, carry the label "<top>/<sub>" (e.g. app/intake),
# so `ctest -L app/intake` runs them.
function(_quillora_label_tree dir label)
  set_property(DIRECTORY ${dir} APPEND PROPERTY LABELS "${label}")
  get_property(_subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub ${_subs})
    _quillora_label_tree(${_sub} "${label}")
  endforeach()
endfunction()

macro(quillora_add_subdirectories)
  foreach(sub ${ARGN})
    add_subdirectory(${sub})
    get_filename_component(_quillora_parent "${CMAKE_CURRENT_SOURCE_DIR}" DIRECTORY)
    if(_quillora_parent STREQUAL CMAKE_SOURCE_DIR)
      file(RELATIVE_PATH _quillora_module "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/${sub}")
      _quillora_label_tree(${CMAKE_CURRENT_SOURCE_DIR}/${sub} "${_quillora_module}")
    endif()
  endforeach()
endmacro()
