#!/usr/bin/env bash
# Adds a print of a 6000 x 1000 panorama (three photos of the slope test set side by side) at
# 8 in Lustre, quantity 2, against a local order server, and snapshots the product setting.
#   tools/ordrel-center/snap-product-setting.sh [build-dir] [out.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
out=${2:-$build/product-setting.png}
photos=$root/../shared/testdata/panorama/slope
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -loglevel error -i "$photos/image02.jpg" -i "$photos/image03.jpg" -i "$photos/image04.jpg" \
  -filter_complex "hstack=inputs=3,crop=6144:1024:0:256,scale=6000:1000" -q:v 3 "$work/pano.jpg"
ORDREL_CENTER_HOME="$work/home" "$root/tools/ordrel-center/run-with-server.sh" "$build" \
  --add "$work/pano.jpg:8:Lustre:2" --snap "$out"
echo "carthistory.xml items: $(grep -c "<cartitem " "$(find "$work/home" -name carthistory.xml)")"
