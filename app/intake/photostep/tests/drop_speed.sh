#!/usr/bin/env bash
# Compares the time from start to the result view of photos opened with the program (the drop
# script up to step 3, without its snapshot) with the engine's own command-line stitch of the
# same photos:
#   app/intake/photostep/tests/drop_speed.sh [build folder] [photos...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
build=${1:-$root/build}
shift || true
photos=("$@")
if [ ${#photos[@]} -eq 0 ]; then photos=("$(cd "$root/../shared/testdata/panorama/village" && pwd)"/*.jpg); fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N); echo "$end - $start" | bc; }
grep -v '^snap ' "$here/drop_village.drive" > "$scratch/to_step3.drive"
engine=$(seconds "$build/tools/tessaro-stitch/tessaro-stitch" stitch --style auto "${photos[@]}" -o "$scratch/pano.jpg")
program=$(cd "$scratch" && XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  seconds "$build/tools/quillora-drive/quillora-drive" "$scratch/to_step3.drive" "${photos[@]}")
echo "engine_seconds=$engine program_seconds=$program extra_seconds=$(echo "$program - $engine" | bc)"
