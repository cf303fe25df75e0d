#!/usr/bin/env bash
# Builds Quillora and runs it; photos given are opened as if dropped on it.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/build" build
app="$root/build/Quillora.app/Contents/MacOS/Quillora"
stitch="$root/build/tools/tessaro-stitch/tessaro-stitch"
if [ -x "$app" ]; then
  exec "$app" "$@"
elif [ -x "$stitch" ]; then
  [ $# -gt 0 ] || { echo "usage: ./run.sh photos..." >&2; exit 2; }
  first=$1
  exec "$stitch" stitch --style auto "$@" -o "${first%.*}-panorama.jpg"
else
  echo "Built. The application and the stitch tool are not part of this build yet." >&2
fi
