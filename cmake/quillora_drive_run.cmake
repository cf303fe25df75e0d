# Steps the drive tests' own scripts share (see quillora_add_drive_script_test). They run under
# `cmake -P` in the test's folder, which holds the preferences (config/) and what they save.

# PHOTOS comes joined by "|": a list cannot pass through -D.
string(REPLACE "|" ";" PHOTOS "${PHOTOS}")

# quillora_drive_fresh([<folder>...]): the preferences of the last run go, so that each run
# starts as a new user, and each folder of the test's folder is made anew, empty.
function(quillora_drive_fresh)
  file(REMOVE_RECURSE "${CMAKE_CURRENT_BINARY_DIR}/config")
  foreach(folder ${ARGN})
    file(REMOVE_RECURSE "${CMAKE_CURRENT_BINARY_DIR}/${folder}")
    file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${folder}")
  endforeach()
endfunction()

# quillora_drive_script(<path_var> <name> TEMPLATES <file>... [SET <key> <value>...]): the
# templates one after the other, each "@<key>@" replaced by its value, are written to
# <name>.drive in the test's folder (scripts name files by absolute path); <path_var> gets it.
function(quillora_drive_script path_var name)
  # An empty value (no photo, say) must keep its place among the pairs.
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "TEMPLATES;SET")
  set(script "")
  foreach(template ${ARG_TEMPLATES})
    file(READ "${template}" part)
    string(APPEND script "${part}")
  endforeach()
  list(LENGTH ARG_SET left)
  while(left GREATER 0)
    list(POP_FRONT ARG_SET key value)
    string(REPLACE "@${key}@" "${value}" script "${script}")
    math(EXPR left "${left} - 2")
  endwhile()
  set(path "${CMAKE_CURRENT_BINARY_DIR}/${name}.drive")
  file(WRITE "${path}" "${script}")
  set(${path_var} "${path}" PARENT_SCOPE)
endfunction()

# quillora_drive_step(<what> <out_var> <command> [<arg>...]): runs one step of the test and
# shows its output, which <out_var> gets (and <out_var>_errors its standard error); a failure
# stops the test with <what>, the exit status and all the command said.
function(quillora_drive_step what out_var)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "${out}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} (${status}):\n${out}${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${out_var}_errors "${err}" PARENT_SCOPE)
endfunction()

# quillora_drive_run(<out_var> [<option>...] <script> [<photo>...]): quillora-drive (DRIVE)
# runs the script, a step as above.
function(quillora_drive_run out_var)
  quillora_drive_step("quillora-drive failed" out "${DRIVE}" ${ARGN})
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${out_var}_errors "${out_errors}" PARENT_SCOPE)
endfunction()
