#!/usr/bin/env bash
# Adding a print when the disk that holds the saved cart is full fails in words with a non-zero
# exit, and leaves the cart and the upload copies as they were. The full disk is a small tmpfs
# over the cart's folder, mounted in a user and mount namespace of the test's own (skipped,
# exit 77, where such a namespace cannot be made).
#   tools/ordrel-center/tests/full_disk.sh <build-dir> <photo>
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$1
photo=$2
if ! unshare -rm true 2>/dev/null; then
  echo "no user and mount namespace here" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() { ORDREL_CENTER_HOME="$work/home" "$root/tools/ordrel-center/run-with-server.sh" "$build" "$@"; }

# A first print goes in on a disk with room.
first=$(run --add "$photo:8:Lustre:1")
grep -q "cart=1" <<<"$first"
cart=$(find "$work/home" -name carthistory.xml)
[ "$(grep -c "<cartitem " "$cart")" = 1 ]

# The second on a full disk, inside the namespace.
export -f run
export work photo cart root build
unshare -rm bash -euo pipefail -c '
  folder=$(dirname "$cart")
  cp -a "$folder" "$work/saved"
  mount -t tmpfs -o size=256k tmpfs "$folder"
  cp -a "$work/saved/." "$folder/"
  dd if=/dev/zero of="$folder/filler" bs=4k 2>/dev/null || true
  upload=$(find "$work/home" -type d -name Upload)
  copies=$(ls "$upload" | wc -l)
  status=0
  run --add "$photo:8:Lustre:1" >"$work/out" 2>"$work/err" || status=$?
  cat "$work/err" >&2
  [ "$status" != 0 ] || { echo "exit 0 on a full disk" >&2; exit 1; }
  grep -q "cannot write the cart $cart: No space left on device" "$work/err"
  grep -q "the print was not added to the cart" "$work/err"
  ! grep -q "^added" "$work/out"
  [ "$(grep -c "<cartitem " "$cart")" = 1 ]
  [ "$(ls "$upload" | wc -l)" = "$copies" ]
'
echo "full disk: told, exit non-zero, cart and upload copies as they were"
