#!/usr/bin/env bash
# Wall time, CPU time and output checksum of tessaro-stitch with the style found automatically
# against the style given, on synthetic rows of views (make-row), in interleaved rounds:
#   bench/engine/style_speed.sh MAKE_ROW ROUNDS VIEWS STITCHER [STITCHER...]
# MAKE_ROW is the make-row program of a build with benchmarks, each STITCHER a tessaro-stitch
# binary. The row is cut from the eight photos of the slope and village sets.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
photos=("$here"/../../../shared/testdata/panorama/{slope,village}/*.jpg)
make_row=$1 rounds=$2 views=$3
shift 3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir "$out/row"
"$make_row" --views "$views" --out "$out/row" "${photos[@]}"
echo "round stitcher style wall_s user_s system_s load md5"
for round in $(seq "$rounds"); do
  for stitcher in "$@"; do
    for style in row auto; do
      /usr/bin/time -f "%e %U %S" -o "$out/time.txt" \
        "$stitcher" stitch --style "$style" "$out"/row/*.jpg -o "$out/pano.bmp" >/dev/null 2>&1
      echo "$round $stitcher $style $(cat "$out/time.txt") $(cut -d' ' -f1 /proc/loadavg)" \
        "$(md5sum <"$out/pano.bmp" | cut -c1-12)"
    done
  done
done
