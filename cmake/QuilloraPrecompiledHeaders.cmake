# With QUILLORA_PCH, the standard library's most used headers (and, for the test programs,
# GoogleTest's) are compiled once per kind of target and reused by every target of that kind:
# parsing them was half of each file's compile time. Off by default: a precompiled header differs
# from build to build, so files compiled with one never come from the compiler cache of another
# build folder; a cold build (CI's) gains. A header the compiler cannot use is an error
# (-Winvalid-pch), never a silent slow path.
option(QUILLORA_PCH "Precompile the standard library's and GoogleTest's headers once per kind of target" OFF)
if(NOT QUILLORA_PCH)
  function(quillora_precompile_headers)
  endfunction()
  return()
endif()

set(QUILLORA_PCH_STD_HEADERS
  <algorithm> <array> <atomic> <cerrno> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib>
  <cstring> <filesystem> <fstream> <functional> <map> <memory> <mutex> <new> <optional> <sstream>
  <string> <string_view> <system_error> <thread> <utility> <vector>)
# One donor per set of flags that shapes a precompiled header: position-independent code of a
# library, of a program, and the test programs (unoptimised, with the build paths' header, which
# comes first in every test file).
add_library(quillora_pch_library OBJECT "${CMAKE_CURRENT_LIST_DIR}/pch_donor.cpp")
target_precompile_headers(quillora_pch_library PRIVATE ${QUILLORA_PCH_STD_HEADERS})
add_executable(quillora_pch_program "${CMAKE_CURRENT_LIST_DIR}/pch_donor.cpp")
target_precompile_headers(quillora_pch_program PRIVATE ${QUILLORA_PCH_STD_HEADERS})
add_executable(quillora_pch_test "${CMAKE_CURRENT_LIST_DIR}/pch_donor.cpp")
target_link_libraries(quillora_pch_test PRIVATE GTest::gtest GTest::gmock)
if(QUILLORA_SANITIZE)
  target_compile_options(quillora_pch_test PRIVATE -O0)
endif()
target_precompile_headers(quillora_pch_test PRIVATE
  "${CMAKE_CURRENT_LIST_DIR}/test_path.h" <gtest/gtest.h> <gmock/gmock.h> ${QUILLORA_PCH_STD_HEADERS})

function(quillora_targets_in directory out)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    quillora_targets_in("${subdirectory}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# quillora_precompile_headers(): once every module is in, points each compiled target at its
# donor. Targets with optimisation flags of their own keep compiling the headers: GCC fails on a
# header precompiled at another level.
function(quillora_precompile_headers)
  quillora_targets_in("${CMAKE_SOURCE_DIR}" targets)
  get_property(test_programs GLOBAL PROPERTY QUILLORA_TEST_PROGRAMS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    elseif(target MATCHES "^quillora_pch_")
      set(donor "")
    elseif(target IN_LIST test_programs)
      set(donor quillora_pch_test)
    elseif(options MATCHES "(^|;)[^;]*-O[0-9s]")
      continue()
    elseif(type STREQUAL "EXECUTABLE")
      set(donor quillora_pch_program)
    else()
      set(donor quillora_pch_library)
    endif()
    # SDL's flags define _REENTRANT, which the C library's headers read (a synonym for a POSIX
    # level C++ already selects): defined for every target alike, one header serves all.
    target_compile_definitions(${target} PRIVATE _REENTRANT)
    target_compile_options(${target} PRIVATE -Winvalid-pch)
    if(donor)
      target_precompile_headers(${target} REUSE_FROM ${donor})
    endif()
  endforeach()
endfunction()
