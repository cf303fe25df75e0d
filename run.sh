#!/usr/bin/env bash
# Builds Quillora and runs it; photos given are opened as if dropped on it. With a display the
# window is on screen; without one the program runs headless until SIGTERM.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/build" build
exec "$root/build/Quillora.app/Contents/MacOS/Quillora" "$@"
