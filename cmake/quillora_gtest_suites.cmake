# Run after a test program is built (see quillora_add_test): lists its GoogleTest cases and writes
# CTEST_FILE, which registers one CTest test per suite, named PREFIX + the suite's name, or, with
# EACH_CASE, one test per case, named PREFIX + Suite.Case; RUNNER (run_gtest_suite.sh) runs them.
# Takes PROGRAM, WORKING_DIRECTORY, LABELS ("|"-joined), PREFIX, EACH_CASE, RUNNER, CTEST_FILE and
# TMPDIR (the tests' temporary folder, where the listing's temporary files go too).
file(MAKE_DIRECTORY "${TMPDIR}")
set(ENV{TMPDIR} "${TMPDIR}")
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}${errors}")
endif()

string(REPLACE "|" ";" LABELS "${LABELS}")
set(script "")
# A test in CTest's file: the name and every argument taken as they stand.
function(register name)
  set(quoted "")
  foreach(argument IN LISTS ARGN)
    string(APPEND quoted " [==[${argument}]==]")
  endforeach()
  string(APPEND script "add_test([==[${PREFIX}${name}]==]${quoted})\n"
    "set_tests_properties([==[${PREFIX}${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
    " LABELS [==[${LABELS}]==] SKIP_RETURN_CODE 77)\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT EACH_CASE AND NOT suite MATCHES "^DISABLED_")
      register("${suite}" "${RUNNER}" "${PROGRAM}" "${suite}.*")
    endif()
  elseif(EACH_CASE AND line MATCHES "^  ([^ ]+)" AND NOT suite MATCHES "^DISABLED_")
    set(case "${CMAKE_MATCH_1}")
    if(NOT case MATCHES "^DISABLED_")
      register("${suite}.${case}" "${RUNNER}" "${PROGRAM}" "${suite}.${case}")
    endif()
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
