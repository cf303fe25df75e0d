# quillora_add_subdirectories(<dir>...): adds each listed sub-folder that has a CMakeLists.txt,
# in the order given, so folders join the build as their code arrives.
macro(quillora_add_subdirectories)
  foreach(sub ${ARGN})
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${sub}/CMakeLists.txt")
      add_subdirectory(${sub})
    endif()
  endforeach()
endmacro()
