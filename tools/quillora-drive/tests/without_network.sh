#!/bin/sh
# Runs the drive tests with no network but this machine's own loopback, in a network
# namespace of their own: the program they start must neither need an outside host nor wait
# for one. Exits 77 (skipped) where no such namespace can be made.
build="$1"
if ! command -v ip >/dev/null; then
  echo "SKIP: ip (iproute2) is needed to bring the namespace's loopback up"
  exit 77
fi
if unshare -n true 2>/dev/null; then
  how=-n
elif unshare -rn true 2>/dev/null; then
  how=-rn  # without root: a user namespace of its own
else
  echo "SKIP: unshare cannot make a network namespace here (needs root or user namespaces)"
  exit 77
fi
exec unshare "$how" sh -c 'ip link set lo up && exec ctest --test-dir "$1" -L "^drive\$" -E "^drive_without_network\$" --output-on-failure' sh "$build"
