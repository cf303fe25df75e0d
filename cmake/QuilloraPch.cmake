# The standard library's headers cost each of our files over a second to parse, more than many
# files themselves: with QUILLORA_PCH the libraries' files reuse one precompiled copy of the
# common ones. Off by default for the reason QUILLORA_TEST_PCH is (the compiler cache).
option(QUILLORA_PCH "Precompile the common standard headers once for all libraries" OFF)
if(QUILLORA_PCH)
  # A library, compiled as the libraries are (position-independent code, our warnings).
  add_library(quillora_std_pch OBJECT "${CMAKE_CURRENT_LIST_DIR}/std_pch.cpp")
  target_precompile_headers(quillora_std_pch PRIVATE
    <algorithm> <array> <atomic> <cstdint> <cstring> <functional> <map> <memory> <mutex> <optional>
    <set> <string> <string_view> <unordered_map> <utility> <vector>)
  # SDL's flags define _REENTRANT, which the C library reads: defined for every user alike.
  target_compile_definitions(quillora_std_pch PRIVATE _REENTRANT)
endif()

function(_quillora_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subs})
    _quillora_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Every library of the tree but the precompiled headers' own, once every module is added.
function(_quillora_libraries out)
  _quillora_targets_below("${CMAKE_SOURCE_DIR}" targets)
  set(libraries)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$" AND NOT target STREQUAL quillora_std_pch)
      list(APPEND libraries ${target})
    endif()
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# Called once every module is added. Libraries with a header of their own, that refuse one (a C
# library), or with optimisation flags of their own (a precompiled header must be used with the
# flags it was made with), are left as they are; so are programs, whose code is compiled
# position-independent differently.
function(quillora_reuse_std_pch)
  if(NOT QUILLORA_PCH)
    return()
  endif()
  _quillora_libraries(libraries)
  foreach(target ${libraries})
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_target_property(disabled ${target} DISABLE_PRECOMPILE_HEADERS)
    if(own OR reused OR disabled OR options MATCHES "-O[0-9s]|-ffp-|-fno-math|-fno-trapping")
      continue()
    endif()
    target_precompile_headers(${target} REUSE_FROM quillora_std_pch)
    target_compile_definitions(${target} PRIVATE _REENTRANT)
  endforeach()
endfunction()
