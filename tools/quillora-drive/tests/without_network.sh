#!/bin/sh
# Runs the drive tests with no network at all, in a network namespace of their own: the
# program they start must neither need one nor wait for one. Exits 77 (skipped) where no
# such namespace can be made.
build="$1"
if unshare -n true 2>/dev/null; then
  how=-n
elif unshare -rn true 2>/dev/null; then
  how=-rn  # without root: a user namespace of its own
else
  echo "SKIP: unshare cannot make a network namespace here (needs root or user namespaces)"
  exit 77
fi
exec unshare "$how" ctest --test-dir "$build" -L '^drive$' -E '^drive_without_network$' --output-on-failure
