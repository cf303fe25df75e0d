#!/usr/bin/env bash
# Captures the whole screen with Quillora's window on it: run under xvfb-run, e.g.
#   xvfb-run -a -s "-screen 0 1280x800x24" app/quillora/tests/capture_window.sh out.png
set -eu
out=${1:?usage: capture_window.sh OUT.png}
root=$(cd "$(dirname "$0")/../../.." && pwd)
"$root/build/Quillora.app/Contents/MacOS/Quillora" &
pid=$!
# Capture until the window is on the screen (a blank screen has one or two colours).
for _ in $(seq 1 30); do
  import -window root "$out"
  [ "$(identify -format %k "$out")" -gt 2 ] && break
  sleep 0.2
done
kill -TERM "$pid"
wait "$pid"
