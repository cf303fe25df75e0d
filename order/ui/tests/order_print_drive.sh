#!/usr/bin/env bash
# Prints a panorama as a buyer does, end to end: a local order server, a copy of the staged
# application whose Cartane and Remsa settings name that server, and order-print.drive on a
# virtual display. With ORDERS 1 the server must hold the order afterwards and the user's
# "orderstats.xml" list it; with 0 it must hold none.
#   order_print_drive.sh DRIVE APP SERVER DATA SCRIPT OUT ORDERS PHOTO...
set -euo pipefail
drive=$1 app=$2 server_program=$3 data=$4 script=$5 out=$6 expected=$7
shift 7
work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$server_program" --port 0 --data "$data" --store "$work/store" >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q serving "$work/server.log" && break; sleep 0.1; done
site=$(sed -n 's|.*serving http://\([^ ]*\) .*|\1|p' "$work/server.log")
[ -n "$site" ] || { echo "the order server did not start"; cat "$work/server.log"; exit 1; }

cp -a "$app" "$work/Quillora.app"
# Cartane and the uploader it starts after the submission read their own settings.
for plist in "$work/Quillora.app/Contents/PlugIns/Cartane.bundle/Contents/Info.plist" \
             "$work/Quillora.app/Contents/PlugIns/Remsa.app/Contents/Info.plist"; do
  sed -i -e "s|orders\.zovanta\.com|$site|g" -e 's|<string>443</string>|<string>80</string>|' "$plist"
done

# The user's folders live in the scratch folder.
home="$work/home"
mkdir -p "$home/Documents"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
export XDG_DOCUMENTS_DIR="$home/Documents" QUILLORA_LOCAL_SUPPORT="$home/local"

mkdir -p "$out"
(cd "$out" && xvfb-run -a -s "-screen 0 1280x1024x24" "$drive" --display --app "$work/Quillora.app" "$script" "$@")

shopt -s nullglob
orders=("$work"/store/orders/*.xml)
if [ "$expected" -eq 0 ]; then
  [ "${#orders[@]}" -eq 0 ] || { echo "the server holds ${#orders[@]} orders, not none"; exit 1; }
  exit 0
fi
[ "${#orders[@]}" -gt 0 ] || { echo "the server holds no order"; exit 1; }
[ "${#orders[@]}" -eq 1 ] || { echo "the server holds ${#orders[@]} orders, not one"; exit 1; }
id=$(basename "${orders[0]}" .xml)
echo "the server holds order $id"
stats=$(find "$home" -name orderstats.xml | head -n 1)
[ -n "$stats" ] || { echo "no orderstats.xml in the user's folders"; exit 1; }
grep -q "$id" "$stats" || { echo "$stats does not list order $id:"; cat "$stats"; exit 1; }
echo "$stats lists order $id"
