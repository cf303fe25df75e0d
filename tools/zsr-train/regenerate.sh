#!/usr/bin/env bash
# Refits the enlargement tables and replaces the committed blob: tools/zsr-train/regenerate.sh <build-dir>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
cmake --build "$root/$build" --target zsr-train
"$root/$build/tools/zsr-train/zsr-train" -o "$root/plugins/video/superres/resources/UFile.sddat"
