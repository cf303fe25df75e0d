#!/usr/bin/env bash
# Stitches killed with SIGKILL leave their engine folders behind; the next run removes them.
# usage: check_leftovers.sh TOOL WORK_DIR KILLS PHOTO...
set -euo pipefail
tool=$1 work=$2 kills=$3; shift 3
rm -rf "$work"; mkdir -p "$work"
export TMPDIR=$work
killed=()
for ((i = 0; i < kills; i++)); do
  "$tool" stitch --size quarter "$@" -o "$work/p.jpg" >/dev/null 2>&1 &
  pid=$!
  # Wait until the run has made its folder (at most 30 s), then kill it mid-stitch.
  for ((t = 0; t < 3000; t++)); do
    compgen -G "$work/QUV_Tmp.$pid.*" >/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  killed+=("$pid")
done
left=$(compgen -G "$work/QUV_Tmp.*" | wc -l || true)
echo "folders left by $kills killed runs: $left"
[ "$left" -gt 0 ] || { echo "no run was killed while it had its folder"; exit 1; }
"$tool" load "$1" "$2" >/dev/null
for pid in "${killed[@]}"; do
  if compgen -G "$work/QUV_Tmp.$pid.*" >/dev/null; then echo "folder of killed run $pid remains"; exit 1; fi
done
rm -rf "$work"
echo "no folder of the killed runs remains"
