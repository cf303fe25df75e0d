#!/bin/sh
# Runs drive tests with no network but this machine's own loopback, in a network namespace of
# their own: the program they start must neither need an outside host nor wait for one. A few
# that start the whole program, ordering included, stand for all (the whole set again would
# cost CI minutes it does not have). Exits 77 (skipped) where no such namespace can be made.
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
exec unshare "$how" sh -c 'ip link set lo up && exec ctest --test-dir "$1" -R "^(order_print_drive|drive_main_window|drive_photostep_drop|drive_resultview_start_over)\$" --output-on-failure' sh "$build"
