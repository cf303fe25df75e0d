#!/usr/bin/env bash
# Several instances adding a print to the same cart at once: each says "added" exactly when its
# print is in the saved cart, so a script that trusts the exit status adds no duplicates.
#   tools/ordrel-center/tests/many_instances.sh <build-dir> <photo> [instances]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$1
photo=$2
count=${3:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() { ORDREL_CENTER_HOME="$work/home" "$root/tools/ordrel-center/run-with-server.sh" "$build" "$@"; }

# One print first, so every instance finds the catalog in place and they meet at the cart.
run --add "$photo:8:Lustre:1" >/dev/null
pids=()
for i in $(seq "$count"); do
  run --add "$photo:8:Lustre:1" >"$work/out$i" 2>"$work/err$i" &
  pids+=($!)
done
failed=0
for i in $(seq "$count"); do
  status=0
  wait "${pids[$((i - 1))]}" || status=$?
  if [ "$status" != 0 ]; then
    echo "instance $i: exit $status" >&2
    cat "$work/err$i" >&2
    failed=1
  fi
  grep -q "^added " "$work/out$i" || { echo "instance $i said nothing added" >&2; failed=1; }
done
cart=$(find "$work/home" -name carthistory.xml)
items=$(grep -c "<cartitem " "$cart")
if [ "$items" != $((count + 1)) ]; then
  echo "the cart holds $items items, not $((count + 1))" >&2
  failed=1
fi
[ "$failed" = 0 ]
echo "$count instances at once: each added, the cart holds every print once"
