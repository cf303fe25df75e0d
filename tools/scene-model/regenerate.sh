#!/usr/bin/env bash
# Retrains the scene classifiers and replaces the shipped SceneMode.dat.
# usage: tools/scene-model/regenerate.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?build directory}
cmake --build "$build" --target scene-model
photos=$("$root/tools/fetch-face-data")
"$build/tools/scene-model/scene-model" "$root/faceanalysis/engines/scene/models/SceneMode.dat" "$photos"
