# quillora_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [NAMED]
#                   [EACH_CASE])
# One GoogleTest program per call, registered with CTest suite by suite: each suite's cases run in
# one process (cmake/run_gtest_suite.sh), which names every failing case and runs the cases a
# crash kept from running in a new one; a suite may take 600 s a case. EACH_CASE registers each
# case as a test of its own, for programs whose cases cannot share a process. NAMED puts the program's name in front of each
# test's name, so `ctest -R <name>` picks the program.
# Tests find the shared test data through QUILLORA_TESTDATA_DIR.
enable_testing()
find_package(GTest REQUIRED)

# Every test runs with the order server's shipped host pointed at this machine: a program a
# test starts never reaches for the outside order server (tests that want the shipped host
# clear the variable). Temporary files go to a folder of the build, test-tmp, never to /tmp
# (which the program's folder tree shows), and the home is the build's test-home, so no test
# reads the user's preferences or leaves folders in the user's home (tests that need a home of
# their own set one); test.sh empties both before the suite. The photo step keeps its own folder
# tree and grid (QUILLORA_FOLDER_MODE) although the staged application ships its media browser:
# tests of the browser mode clear the variable. Leaks inside system libraries
# that no call frees are suppressed by tools/sanitizers/lsan.supp.
file(WRITE "${CMAKE_BINARY_DIR}/quillora_test_environment.cmake"
  "set(ENV{QUILLORA_ORDER_HOST} 127.0.0.1)\n"
  "set(ENV{TMPDIR} [==[${CMAKE_BINARY_DIR}/test-tmp]==])\n"
  "set(ENV{HOME} [==[${CMAKE_BINARY_DIR}/test-home]==])\n"
  "set(ENV{QUILLORA_FOLDER_MODE} 1)\n"
  "foreach(variable XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_PICTURES_DIR XDG_DOCUMENTS_DIR XDG_VIDEOS_DIR\n"
  "                 XDG_DESKTOP_DIR XDG_DOWNLOAD_DIR)\n"
  "  unset(ENV{\${variable}})\n"
  "endforeach()\n"
  "file(MAKE_DIRECTORY \"\$ENV{TMPDIR}\" \"\$ENV{HOME}\")\n"
  "set(ENV{LSAN_OPTIONS} \"\$ENV{LSAN_OPTIONS}:suppressions=${CMAKE_SOURCE_DIR}/tools/sanitizers/lsan.supp\")\n")
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY TEST_INCLUDE_FILES
  "${CMAKE_BINARY_DIR}/quillora_test_environment.cmake")
include(GoogleTest)
set(QUILLORA_TESTING_DIR "${CMAKE_CURRENT_LIST_DIR}")

# GoogleTest's headers cost a test file about three seconds to compile, more than most tests
# themselves: with QUILLORA_TEST_PCH every test program reuses one precompiled copy. Off by
# default: a precompiled header differs from build to build, so files compiled with it never
# come from the compiler cache of another build folder; a cold build (CI's) gains.
option(QUILLORA_TEST_PCH "Precompile GoogleTest's headers once for all test programs" OFF)
if(QUILLORA_TEST_PCH)
  # A program, compiled as the test programs are, or the compiler refuses the header for them
  # (position-independent code for a program differs from a library's). The build paths'
  # header comes first in every test file, so it is in the precompiled one too.
  add_executable(quillora_test_pch "${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp")
  target_link_libraries(quillora_test_pch PRIVATE GTest::gtest GTest::gmock)
  if(QUILLORA_SANITIZE)
    target_compile_options(quillora_test_pch PRIVATE -O0 -fno-sanitize=null,alignment)
  endif()
  target_precompile_headers(quillora_test_pch PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/test_path.h" <gtest/gtest.h> <gmock/gmock.h>)
  # SDL's flags define _REENTRANT, which the C library reads (as a synonym for a POSIX level
  # that C++ already selects): defined for every test program alike, one header serves all.
  target_compile_definitions(quillora_test_pch PRIVATE _REENTRANT)
endif()

# A test program's files are small and each parses the same headers of the code under test: with
# QUILLORA_TEST_UNITY each program compiles as one file (a cold build's gain; an edit then
# recompiles the whole program, so off by default). The files then share one translation unit:
# names in one file's unnamed namespace must not clash with another's.
option(QUILLORA_TEST_UNITY "Compile each test program's files as one" OFF)

function(quillora_add_test name)
  cmake_parse_arguments(ARG "NAMED;EACH_CASE" "" "SOURCES;LIBS;LABELS" ${ARGN})
  set(prefix "")
  if(ARG_NAMED)
    set(prefix "${name}.")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(QUILLORA_SANITIZE)
    # The test code itself unoptimised: a fifth less compile time, while the code under test
    # keeps its optimisation. Its own null and alignment checks (on every access of its
    # expanded assertions) cost another fifth: AddressSanitizer still stops a null
    # dereference, and the code under test keeps every check.
    target_compile_options(${name} PRIVATE -O0 -fno-sanitize=null,alignment)
  endif()
  if(QUILLORA_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM quillora_test_pch)
    target_compile_definitions(${name} PRIVATE _REENTRANT)
  endif()
  if(QUILLORA_TEST_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    # Fixtures in an unnamed namespace are fine in one translation unit; the compiler warns only
    # because the unity file includes them.
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
  endif()
  target_compile_definitions(${name} PRIVATE
    QUILLORA_TESTDATA_DIR="${QUILLORA_TESTDATA_DIR}"
    QUILLORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_property(GLOBAL APPEND PROPERTY QUILLORA_TEST_PROGRAMS ${name})
  # The tests are listed once the program is built; CTest reads the list when it starts.
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake")
  string(REPLACE ";" "|" labels "${ARG_LABELS}")
  add_custom_command(TARGET ${name} POST_BUILD
    BYPRODUCTS "${tests_file}"
    COMMAND "${CMAKE_COMMAND}" -D "PROGRAM=$<TARGET_FILE:${name}>" -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
      -D "LABELS=${labels}" -D "PREFIX=${prefix}" -D "EACH_CASE=${ARG_EACH_CASE}"
      -D "RUNNER=${QUILLORA_TESTING_DIR}/run_gtest_suite.sh" -D "CTEST_FILE=${tests_file}"
      -D "TMPDIR=${CMAKE_BINARY_DIR}/test-tmp" -D CASE_TIMEOUT=600
      -P "${QUILLORA_TESTING_DIR}/quillora_gtest_suites.cmake"
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS [==[${tests_file}]==])\n"
    "  include([==[${tests_file}]==])\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# The routine test programs make their build paths absolute with.
add_library(quillora_test_path STATIC "${CMAKE_CURRENT_LIST_DIR}/test_path.cpp")

# quillora_make_test_paths_relative(): once every module is in, rewrites the test programs'
# path definitions that point into the clone, its build or the shared test data: each holds the
# path relative to the program's own folder, made absolute when used (test_path.h). The objects
# then come out the same in every clone, so a build of another clone (CI's) takes them from the
# compiler cache.
function(quillora_make_test_paths_relative)
  get_property(programs GLOBAL PROPERTY QUILLORA_TEST_PROGRAMS)
  foreach(program IN LISTS programs)
    get_target_property(folder ${program} BINARY_DIR)
    get_target_property(definitions ${program} COMPILE_DEFINITIONS)
    set(rewritten "")
    foreach(definition IN LISTS definitions)
      if(definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=\"(.*)\"$")
        set(name "${CMAKE_MATCH_1}")
        set(value "${CMAKE_MATCH_2}")
        set(relative "")
        if(value MATCHES "^\\$<TARGET_FILE:[^>]+>$")
          set(relative "$<PATH:RELATIVE_PATH,${value},${folder}>")
        else()
          foreach(root IN ITEMS "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}" "${QUILLORA_TESTDATA_DIR}")
            string(FIND "${value}/" "${root}/" at)
            if(at EQUAL 0)
              file(RELATIVE_PATH relative "${folder}" "${value}")
              if(relative STREQUAL "")
                set(relative ".")
              endif()
              break()
            endif()
          endforeach()
        endif()
        if(NOT relative STREQUAL "")
          set(definition "${name}=quillora_test::PathFromProgram(\"${relative}\")")
        endif()
      endif()
      list(APPEND rewritten "${definition}")
    endforeach()
    set_target_properties(${program} PROPERTIES COMPILE_DEFINITIONS "${rewritten}")
    if(NOT QUILLORA_TEST_PCH)
      target_compile_options(${program} PRIVATE -include "${CMAKE_SOURCE_DIR}/cmake/test_path.h")
    endif()
    target_link_libraries(${program} PRIVATE quillora_test_path)
  endforeach()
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
