#!/usr/bin/env bash
# The engine's stage check on a small tree of its own: a clean tree passes; an include from a
# lower stage into a higher one, a file outside the stage folders and one header name in two
# stages fail and are named.
set -euo pipefail
check=$(cd "$(dirname "$0")/.." && pwd)/check-engine-includes
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
src=$tree/engine/stitchengine/src

plant() {
  rm -rf "$tree/engine"
  mkdir -p "$src/base" "$src/load" "$src/blend" "$src/api"
  printf 'set(TESSARO_STAGES base load blend api)\n' >"$tree/engine/stitchengine/CMakeLists.txt"
  printf '#pragma once\n' >"$src/base/Rect.h"
  printf '#pragma once\n#include "Rect.h"\n' >"$src/load/Image.h"
  printf '#include "Image.h"\n#include "tessaro/tessaro.h"\n' >"$src/load/Image.cpp"
  printf '#pragma once\n#include "Image.h"\n' >"$src/blend/Blend.h"
  printf '#include "Blend.h"\n#include "../base/Rect.h"\n' >"$src/blend/Blend.cpp"
  printf '#pragma once\n' >"$src/api/Boundary.h"
  printf '#include "Boundary.h"\n#include "Blend.h"\n' >"$src/api/Stitch.cpp"
}

# Plants the tree, runs `change` in it, then the check; fails unless the check exits with
# `status` and its report holds `said`.
cases=(
  # status | change | said
  '0||'
  '1|printf "#include \"Blend.h\"\n" >>load/Image.cpp|load -> blend: src/load/Image.cpp:3:#include "Blend.h"'
  '1|printf "#include \"../api/Boundary.h\"\n" >>base/Rect.h|base -> api: src/base/Rect.h:2:#include "../api/Boundary.h"'
  '1|printf "#include \"api/Boundary.h\"\n" >>blend/Blend.cpp|blend -> api: src/blend/Blend.cpp:3:#include "api/Boundary.h"'
  '1|printf "#pragma once\n" >Loose.h|not in a stage folder: src/Loose.h'
  '1|printf "#pragma once\n" >blend/Rect.h|one name in two stages: base/Rect.h, src/blend/Rect.h'
  '1|printf "set(OTHER x)\n" >../CMakeLists.txt|sets no TESSARO_STAGES'
)
for row in "${cases[@]}"; do
  IFS='|' read -r status change said <<<"$row"
  plant
  (cd "$src" && eval "$change")
  got=0
  out=$("$check" "$tree" 2>&1) || got=$?
  if [ "$got" -ne "$status" ] || [[ "$out" != *"$said"* ]]; then
    echo "after '$change': exit status $got (expected $status), reported:" >&2
    echo "$out" >&2
    exit 1
  fi
done
