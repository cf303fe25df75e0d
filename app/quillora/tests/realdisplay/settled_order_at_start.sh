#!/usr/bin/env bash
# An order that a killed check-out of an earlier version left as being submitted in the status
# file (with the items it was submitted with), which the order server holds: the
# next start of Quillora says once, over the main window, that the order was placed and is in
# the order history; OK closes the message, and the start after that says nothing.
. "$(dirname "$0")/screen.sh"
start_screen
mkdir -p "$OUT/store/orders"
echo '<order id="4721" submitted="1" transactionid="TX-4721" status="4"/>' >"$OUT/store/orders/4721.xml"
use_local_order_server
write_order_status <<XML
<?xml version="1.0" encoding="UTF-8"?>
<orderstatus>
  <order version="2.0" id="4721" state="submitting" session="4721" time="2026-12-17 11:30:00">
    <orderstatussite>$site</orderstatussite>
    <orderstatusurl>/ovelt/orderstatus.aspx</orderstatusurl>
    <cart>
      <shipaddresses/>
      <bundles>
        <bundle customid="0" id="1"><customview/><resource title="pano.jpg" type="jpg" path="$OUT/pano-4721.jpg" flag="0"/></bundle>
      </bundles>
      <cartitems>
        <cartitem id="1" reqcurrency="USD" customid="0"><customview/>
          <createdproduct id="1001" shipaddressid="1" bundleid="1" copys="1" customid="0"><custom/><customview/></createdproduct>
        </cartitem>
      </cartitems>
    </cart>
  </order>
</orderstatus>
XML
start_quillora
start_message_shown notice "the message about the order is shown"
# What the box says is also said on standard error, where the test can read it.
grep -q "Your order 4721 of 2026-12-17 11:30:00 reached the order server" "$OUT/quillora.log" ||
  fail "the message does not name the order"
grep -q 'state="submitting"' "$ORDER_STATUS" && fail "the order is still being submitted"
close_start_message

# The next start: once the order core has started (it asks the server for its catalog's
# versions after the settling), nothing is said.
kill -KILL "$quillora_pid"
wait "$quillora_pid" 2>/dev/null || true
asked_before=$(grep -c 'route=cataversion' "$OUT/store/requests.log" || true)
start_quillora
asked_again() { [ "$(grep -c 'route=cataversion' "$OUT/store/requests.log")" -gt "$asked_before" ]; }
wait_until 30 "the order core has started again" asked_again
capture second
below "$(spread_of second "$START_MESSAGE_TEXT")" 0.1 || fail "a message is shown at the second start"
