#!/usr/bin/env bash
# Shows the billing page inside the check-out dialog: starts a local order server, fills the
# page and presses "Place order" as a person would, and writes the dialog's picture.
#   tools/order-checkout/snap-checkout.sh [build-dir] [out.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
out=${2:-$build/order-checkout-dialog.png}
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/tools/order-server/order-server" --port 0 --data "$root/tools/order-server/data" --store "$work/store" \
  >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 50); do grep -q serving "$work/server.log" && break; sleep 0.1; done
site=$(sed -n 's|.*serving http://\([^ ]*\) .*|\1|p' "$work/server.log")

cat >"$work/request.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<request><submitorder version="2.0" language="en">
  <clientinfo><reqcurrency>USD</reqcurrency></clientinfo><bundles/>
  <suborder id="1"><vendor id="1" name="Prints"/>
    <orderline productid="1001" bundleid="1"><quantity>2</quantity><position>crop</position></orderline>
  </suborder>
</submitorder></request>
XML

# The auto-fill store goes to the scratch folder, not the user's preferences.
XDG_CONFIG_HOME="$work/config" xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/tools/order-checkout/order-checkout" dialog --site "$site" --body "$work/request.xml" \
  --fill shipname="Ann Adams" --fill shipstreet="1 Main St" --fill shipcity="Łódź" --fill shipzip=90-001 \
  --fill shipcountry=Canada --fill creditnum=4111111111111111 --fill cvv2Number=737 \
  --press Button_presubmit --snap "$out"
echo "snapshot: $out"
