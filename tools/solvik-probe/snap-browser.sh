#!/usr/bin/env bash
# Shows the media browser as the photo step embeds it, with the slope photos as Pictures, and
# writes what the window shows to a PNG: tools/solvik-probe/snap-browser.sh [build] [out.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$build/solvik-probe-browser.png}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
QUILLORA_LOCAL_SUPPORT="$build/Quillora.app/Contents/SharedSupport" \
XDG_DATA_HOME="$data" \
XDG_PICTURES_DIR="$(cd "$root/../shared/testdata/panorama/slope" && pwd)" \
QUILLORA_BROWSER_SELECT="0,1,-" \
  "$build/tools/solvik-probe/solvik-probe" --snap "$out"
echo "wrote $out"
