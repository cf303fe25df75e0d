# The libraries' files parse the same headers of the code below them, and under the sanitizers
# each instruments its own copy of every inline function it uses: with QUILLORA_UNITY each
# library compiles its files in batches of QUILLORA_UNITY_BATCH (a cold build's gain; an edit
# then recompiles its whole batch, so off by default). Files of one library then share a
# translation unit: names in one file's unnamed namespace must not clash with another's.
option(QUILLORA_UNITY "Compile each library's files in batches" OFF)
# Small enough that the last batches of a two-core build still run side by side.
set(QUILLORA_UNITY_BATCH 16 CACHE STRING "Files a library's batch holds under QUILLORA_UNITY")

# Called once every module is added.
function(quillora_unity_libraries)
  if(NOT QUILLORA_UNITY)
    return()
  endif()
  _quillora_libraries(libraries)
  foreach(target ${libraries})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUILLORA_UNITY_BATCH})
    # A type in an unnamed namespace held by one of our classes is fine in one translation unit;
    # GCC warns only because the unity file includes the file that defines both.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
  endforeach()
endfunction()
