#!/usr/bin/env bash
# Builds and runs the whole test suite. With CI=true the tests are built with
# AddressSanitizer and UndefinedBehaviorSanitizer in their own build folder, warnings as errors.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
# The face and scene engines' tests read photos from Debian packages, kept in a per-user cache.
"$root/tools/fetch-face-data" >/dev/null
if [ "${CI:-}" = "true" ]; then
  dir=build-asan
  "$root/tools/build" "$dir" -DQUILLORA_SANITIZE=ON -DQUILLORA_BUILD_BENCH=OFF -DQUILLORA_WERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLORA_TEST_PCH=ON -DQUILLORA_TEST_UNITY=ON -DQUILLORA_PCH=ON \
    -DQUILLORA_UNITY=ON
  # Plug-ins that use the host's toolkit carry their own unused copies of its globals:
  # only copies that differ in size are an error.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_odr_violation=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$root/tools/sanitizers/ubsan.supp}
else
  dir=build
  "$root/tools/build" "$dir"
fi
cd "$root/$dir"
# The tests' temporary folder and home (TMPDIR and HOME under CTest) start empty.
rm -rf test-tmp test-home
# The real-display tests wait on their screens most of the time: they run two at a time in a
# CTest of their own beside the others, rather than hold two of the places kept for the cores.
ctest --output-on-failure --parallel 2 --timeout 600 -L realdisplay >realdisplay-tests.log 2>&1 &
screens=$!
status=0
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 -LE realdisplay || status=$?
wait "$screens" || status=$?
cat realdisplay-tests.log
exit "$status"
