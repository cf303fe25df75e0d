# quillora_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [NAMED])
# One GoogleTest program per call, registered with CTest test by test; NAMED puts the
# program's name in front of each test's name, so `ctest -R <name>` picks the program.
# Tests find the shared test data through QUILLORA_TESTDATA_DIR.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

function(quillora_add_test name)
  cmake_parse_arguments(ARG "NAMED" "" "SOURCES;LIBS;LABELS" ${ARGN})
  set(prefix "")
  if(ARG_NAMED)
    set(prefix "${name}.")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUILLORA_TESTDATA_DIR="${QUILLORA_TESTDATA_DIR}"
    QUILLORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    TEST_PREFIX "${prefix}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${ARG_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# quillora_add_benchmark(<name> SOURCES <files...> [LIBS <targets...>])
function(quillora_add_benchmark name)
  if(NOT QUILLORA_BUILD_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE QUILLORA_TESTDATA_DIR="${QUILLORA_TESTDATA_DIR}")
endfunction()
