#!/usr/bin/env bash
# run_gtest_suite.sh <program> <filter>: runs the GoogleTest cases the filter picks ("Suite.*", a
# whole suite) in one process: a process start under the sanitizers costs as much as a short case.
# A case that ends the process (a crash, a sanitizer's abort, an exit) is named, and the cases it
# kept from running run in a new process, so no case goes unrun. At the end every failing case is named. Exits 0 when
# all passed, 77 when every case was skipped, 1 otherwise.
set -uo pipefail
program=$1
pick=$2

log=$(mktemp "${TMPDIR:-/tmp}/gtest-suite.XXXXXX")
failures=$(mktemp "${TMPDIR:-/tmp}/gtest-suite.XXXXXX")
trap 'rm -f "$log" "$failures"' EXIT

# The names of the cases the log shows in the given state: started, or ended as ok, failed or
# skipped (a parameterised case's name is followed by ", where GetParam() = ...").
cases_in_log() {
  local ended='\] \([^ ,]*\)\(,\| (\).*'
  case $1 in
    started) sed -n 's/^\[ RUN      \] \([^ ]*\)$/\1/p' "$log" ;;
    ended) sed -n "s/^\\[ *\\(OK\\|FAILED\\|SKIPPED\\) *$ended/\\2/p" "$log" ;;
    failed) sed -n "s/^\\[  FAILED  $ended/\\1/p" "$log" ;;
    skipped) sed -n "s/^\\[  SKIPPED $ended/\\1/p" "$log" ;;
  esac | sort -u
}

filter=$pick
started_before=""
ran=0
skipped=0
while :; do
  "$program" --gtest_filter="$filter" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  started=$(cases_in_log started)
  ran=$((ran + $(cases_in_log started | grep -c .)))
  skipped=$((skipped + $(cases_in_log skipped | grep -c .)))
  cases_in_log failed >>"$failures"
  [ "$status" -ne 0 ] || break
  # The case that started and never ended took the process with it.
  unfinished=$(comm -23 <(printf '%s\n' "$started" | sort) <(cases_in_log ended | sort) | grep . || true)
  if [ -z "$unfinished" ]; then
    [ -s "$failures" ] || echo "(the program after its cases: exit status $status)" >>"$failures"
    break
  fi
  echo "$unfinished (ended the process: exit status $status)" >>"$failures"
  started_before+="$started"$'\n'
  # What is left: the picked cases that have not started yet.
  left=$("$program" --gtest_list_tests --gtest_filter="$pick" |
    awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }' | grep -vxF -f <(printf '%s' "$started_before") || true)
  [ -n "$left" ] || break
  echo "--- the cases after it run in a new process"
  filter=$(printf '%s\n' "$left" | paste -sd:)
done

if [ -s "$failures" ]; then
  echo "failing cases of $pick:"
  sed 's/^/  /' "$failures"
  exit 1
fi
[ "$ran" -gt 0 ] && [ "$skipped" -eq "$ran" ] && exit 77
exit 0
