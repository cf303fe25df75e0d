#!/usr/bin/env bash
# Renders the open and save dialog layouts: app/shell/navdialogs/snapshots/render.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../../.." && pwd)
build=${1:-$root/build}
for name in NavOpen NavSave; do
  "$build/tools/snap-layout/snap-layout" "$root/app/resources/Resources/UI/$name.aui" \
    -o "$root/app/shell/navdialogs/snapshots/$name.png"
done
