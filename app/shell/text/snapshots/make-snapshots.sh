#!/usr/bin/env bash
# Renders the sample text layers kept beside this script: text-layer [build dir, default build].
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool="$here/../../../../${1:-build}/tools/text-layer/text-layer"
"$tool" --face Arial --size 48 --align right --colour 0x0000FF 'Quillora\nPanorama' -o "$here/right-aligned-arial.png"
"$tool" --face NoSuchFace --size 48 --align right --colour 0x0000FF 'Quillora\nPanorama' -o "$here/right-aligned-missing-face.png"
"$tool" --face 'Times Roman' --size 30 --zoom 3 --align centre --bold --italic --colour 0x804000 \
  'Jiffy fjord\nover the quay' -o "$here/centred-bold-italic-zoom3.png"
"$tool" --face 'DejaVu Sans' --size 28 'Größe ÆØÅ 東京 😀' -o "$here/fall-back-faces.png"
