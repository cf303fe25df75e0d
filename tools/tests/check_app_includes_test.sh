#!/usr/bin/env bash
# The area check on a small tree of its own: a clean tree passes; an include or a link line
# (of a library or of a test) from a lower area into a higher one fails and is named.
set -euo pipefail
check=$(cd "$(dirname "$0")/.." && pwd)/check-app-includes
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

plant() {
  rm -rf "$tree/app"
  mkdir -p "$tree/app/shell/saveflow/src" "$tree/app/edit/export/src"
  cat >"$tree/app/shell/saveflow/CMakeLists.txt" <<'CMAKE'
add_library(shell_saveflow STATIC src/flow.cpp)
target_link_libraries(shell_saveflow
  PUBLIC qim_picture  # edit_export is named only in this comment
  PRIVATE platform_mac)
CMAKE
  cat >"$tree/app/edit/export/CMakeLists.txt" <<'CMAKE'
add_library(edit_export STATIC src/host.cpp)
target_link_libraries(edit_export PRIVATE shell_saveflow)
quillora_add_test(edit_export_tests SOURCES tests/host_test.cpp LIBS edit_export shell_saveflow)
CMAKE
  printf '#include "app/shell/saveflow/flow.h"\n' >"$tree/app/edit/export/src/host.cpp"
  printf '#include "app/shell/saveflow/flow.h"\n' >"$tree/app/shell/saveflow/src/flow.cpp"
}

# Runs the check on the tree; fails unless it exits with `status` and its report holds `said`.
expect() {
  local status=$1 said=$2 got=0 out
  out=$("$check" "$tree" 2>&1) || got=$?
  if [ "$got" -ne "$status" ] || [[ "$out" != *"$said"* ]]; then
    echo "$3: exit status $got (expected $status), reported:" >&2
    echo "$out" >&2
    exit 1
  fi
}

plant
expect 0 "" "clean tree"

plant
printf '#include "app/edit/export/host.h"\n' >>"$tree/app/shell/saveflow/src/flow.cpp"
expect 1 'shell -> edit: app/shell/saveflow/src/flow.cpp:2:#include "app/edit/export/host.h"' "planted include"

plant
sed -i 's/PRIVATE platform_mac)/PRIVATE platform_mac edit_export)/' "$tree/app/shell/saveflow/CMakeLists.txt"
expect 1 "shell -> edit: app/shell/saveflow/CMakeLists.txt: links edit_export" "planted link"

plant
printf 'quillora_add_test(flow_tests SOURCES tests/flow_test.cpp\n  LIBS shell_saveflow edit_export)\n' \
  >>"$tree/app/shell/saveflow/CMakeLists.txt"
expect 1 "shell -> edit: app/shell/saveflow/CMakeLists.txt: links edit_export" "planted test link"
