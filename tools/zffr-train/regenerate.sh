#!/usr/bin/env bash
# Retrains the face recognition model twice, checks that both runs give the same bytes, replaces
# the shipped ZFFR.mod and prints its held-out figures.
# usage: tools/zffr-train/regenerate.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?build directory}
cmake --build "$build" --target zffr-train zffr-eval
data=$("$root/tools/fetch-face-data")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/zffr-train/zffr-train" "$data" -o "$work/first.mod"
"$build/tools/zffr-train/zffr-train" "$data" -o "$work/second.mod" >/dev/null
cmp "$work/first.mod" "$work/second.mod" || { echo "regenerate: two runs differ" >&2; exit 1; }
cp "$work/first.mod" "$root/faceanalysis/engines/recognition/models/ZFFR.mod"
"$build/tools/zffr-eval/zffr-eval" --model "$root/faceanalysis/engines/recognition/models/ZFFR.mod" "$data"
