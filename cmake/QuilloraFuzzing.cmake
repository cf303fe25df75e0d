# quillora_add_fuzzer(<name> SOURCES <files...> [LIBS <targets...>] SEEDS <folder>)
# libFuzzer programs over the parsers of outside bytes. They exist only in a clang build
# configured with -DQUILLORA_FUZZ=ON (tools/fuzz), where the target `fuzzers` builds them all
# and fuzzers.txt lists each program with its committed seed folder.
if(QUILLORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUILLORA_FUZZ needs clang (CXX=clang++)")
  endif()
  # As the sanitized test build: -O1 with line tables compiles far faster than -O2 -g.
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(fuzzers)
endif()

function(quillora_add_fuzzer name)
  cmake_parse_arguments(ARG "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  if(NOT QUILLORA_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
  set_property(GLOBAL APPEND PROPERTY QUILLORA_FUZZERS "${name} $<TARGET_FILE:${name}> ${ARG_SEEDS}")
endfunction()

# Called once every module is added.
function(quillora_write_fuzzer_list)
  if(NOT QUILLORA_FUZZ)
    return()
  endif()
  get_property(fuzzers GLOBAL PROPERTY QUILLORA_FUZZERS)
  list(JOIN fuzzers "\n" lines)
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/fuzzers.txt" CONTENT "${lines}\n")
endfunction()
