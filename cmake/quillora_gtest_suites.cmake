# Run after a test program is built (see quillora_add_test): lists its GoogleTest cases and writes
# CTEST_FILE, which registers one CTest test per suite, named PREFIX + the suite's name, or, with
# EACH_CASE, one test per case, named PREFIX + Suite.Case; RUNNER (run_gtest_suite.sh) runs them.
# Takes PROGRAM, WORKING_DIRECTORY, LABELS ("|"-joined), PREFIX, EACH_CASE, RUNNER, CTEST_FILE,
# CASE_TIMEOUT (the seconds a case may take) and TMPDIR (the tests' temporary folder, where the
# listing's temporary files go too).
file(MAKE_DIRECTORY "${TMPDIR}")
set(ENV{TMPDIR} "${TMPDIR}")
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  TIMEOUT 300
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}${errors}")
endif()

string(REPLACE "|" ";" LABELS "${LABELS}")
set(script "")
# A test in CTest's file, given as much time as its cases would have had each (CASES of them);
# the name and every argument taken as they stand.
function(register name cases)
  set(quoted "")
  foreach(argument IN LISTS ARGN)
    string(APPEND quoted " [==[${argument}]==]")
  endforeach()
  math(EXPR timeout "${CASE_TIMEOUT} * ${cases}")
  string(APPEND script "add_test([==[${PREFIX}${name}]==]${quoted})\n"
    "set_tests_properties([==[${PREFIX}${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
    " LABELS [==[${LABELS}]==] SKIP_RETURN_CODE 77 TIMEOUT ${timeout})\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

# The suites in the order listed, each with its cases (disabled ones left out).
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "^DISABLED_")
      list(APPEND suites "${suite}")
      set("cases_${suite}" "")
    endif()
  elseif(line MATCHES "^  ([^ ]+)" AND DEFINED "cases_${suite}")
    set(case "${CMAKE_MATCH_1}")
    if(NOT case MATCHES "^DISABLED_")
      list(APPEND "cases_${suite}" "${case}")
    endif()
  endif()
endforeach()
foreach(suite IN LISTS suites)
  list(LENGTH "cases_${suite}" count)
  if(count EQUAL 0)
    continue()
  endif()
  if(EACH_CASE)
    foreach(case IN LISTS "cases_${suite}")
      register("${suite}.${case}" 1 "${RUNNER}" "${PROGRAM}" "${suite}.${case}")
    endforeach()
  else()
    register("${suite}" ${count} "${RUNNER}" "${PROGRAM}" "${suite}.*")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
