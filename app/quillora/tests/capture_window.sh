#!/usr/bin/env bash
# Captures the whole screen with Quillora's window on it: run under xvfb-run, e.g.
#   xvfb-run -a -s "-screen 0 1280x800x24" app/quillora/tests/capture_window.sh out.png
set -eu
out=${1:?usage: capture_window.sh OUT.png}
root=$(cd "$(dirname "$0")/../../.." && pwd)
"$root/build/Quillora.app/Contents/MacOS/Quillora" &
pid=$!
for _ in $(seq 1 100); do xwininfo -root -tree 2>/dev/null | grep -q '"Quillora"' && break; sleep 0.1; done
# The first frame is drawn once the window is mapped: give it a moment.
sleep 1
import -window root "$out"
kill -TERM "$pid"
wait "$pid"
