#!/usr/bin/env bash
# On a home that takes no writes nothing can be ordered, and every order tool says why in words
# that name the order data folder as read-only, not only that the catalog could not be read. The
# home is a read-only tmpfs in a user and mount namespace of the test's own (skipped, exit 77,
# where such a namespace cannot be made).
#   tools/ordrel-center/tests/read_only_home.sh <build-dir>
set -euo pipefail
build=$1
if ! unshare -rm true 2>/dev/null; then
  echo "no user and mount namespace here" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/data" "$work/local"
export build work
unshare -rm bash -euo pipefail -c '
  mount -t tmpfs -o ro tmpfs "$work/config"
  mount -t tmpfs -o ro tmpfs "$work/data"
  export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" QUILLORA_LOCAL_SUPPORT="$work/local"
  export QUILLORA_BACKEND=headless
  folder="the order data folder $work/config/com.zovanta.Ovelt is read-only"
  status=0
  "$build/tools/ordrel-center/ordrel-center" --app "$build/Quillora.app" 2>"$work/center" || status=$?
  cat "$work/center" >&2
  [ "$status" != 0 ] || { echo "ordrel-center: exit 0 on a read-only home" >&2; exit 1; }
  grep -qF "ordrel-center: $folder, so the catalog could not be read" "$work/center"
  "$build/tools/order-checkout/order-checkout" start --app "$build/Quillora.app" >"$work/out" 2>"$work/start" || true
  cat "$work/start" >&2
  grep -qF "order-checkout: $folder, so the order manager" "$work/start"
  grep -q "placed=0 " "$work/out"
'
echo "read-only home: the folder named as read-only by each order tool"
