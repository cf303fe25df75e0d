#!/usr/bin/env bash
# Starts a local order server with the catalog in tools/order-server/data, points a copy
# of the built application's Cartane at it and runs ordrel-center against it.
#   tools/ordrel-center/run-with-server.sh [build-dir] [ordrel-center options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
shift || true
work=$(mktemp -d)
# ORDREL_CENTER_HOME keeps the user's folders (cart, upload copies) after the run.
home=${ORDREL_CENTER_HOME:-$work/home}
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/tools/order-server/order-server" --port 0 --data "$root/tools/order-server/data" --store "$work/store" \
  >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 50); do grep -q serving "$work/server.log" && break; sleep 0.1; done
site=$(sed -n 's|.*serving http://\([^ ]*\) .*|\1|p' "$work/server.log")

app="$work/Quillora.app"
mkdir -p "$app/Contents/PlugIns"
cp -r "$build/Quillora.app/Contents/Info.plist" "$app/Contents/" 2>/dev/null || true
cp -r "$build/Quillora.app/Contents/PlugIns/Cartane.bundle" "$app/Contents/PlugIns/"
# The order screens' layouts and strings.
cp -r "$build/Quillora.app/Contents/Resources" "$app/Contents/"
plist="$app/Contents/PlugIns/Cartane.bundle/Contents/Info.plist"
sed -i "s|<string>orders.zovanta.com</string>|<string>$site</string>|; s|<string>443</string>|<string>80</string>|" "$plist"
sed -i "s|<string>orders.zovanta.com</string>|<string>$site</string>|g" "$plist"

# Cartane keeps its catalog and cart under the user's folders: a scratch home.
mkdir -p "$home"
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  "$build/tools/ordrel-center/ordrel-center" --app "$app" "$@"
