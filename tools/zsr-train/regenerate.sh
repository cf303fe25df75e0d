#!/usr/bin/env bash
# Refits the enlargement tables and replaces the committed blob: tools/zsr-train/regenerate.sh <build-dir>
# They are fitted on the panorama test photos only: the photos of the face tools are the
# enlarger's held-out measure and never fitted on. The centred kernel (kQuarterTaps in
# plugins/video/superres/src/zsr_internal.h) is the one --fit-kernel prints for the same photos.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
photos=("$root"/../shared/testdata/panorama/*/*.jpg)
cmake --build "$root/$build" --target zsr-train
"$root/$build/tools/zsr-train/zsr-train" --fit-kernel "${photos[@]}"
"$root/$build/tools/zsr-train/zsr-train" -o "$root/plugins/video/superres/resources/UFile.sddat" --scenes 0 \
  --photos "${photos[@]}"
