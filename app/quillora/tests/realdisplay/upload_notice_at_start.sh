#!/usr/bin/env bash
# Orders the uploader could not send because the order server could not be reached: the next
# start of Quillora says so in one message over the main window (however many orders wait),
# and OK closes it.
. "$(dirname "$0")/screen.sh"
start_screen
status="$XDG_CONFIG_HOME/com.zovanta.Ovelt/QUV/SubDir/history/orderstats.xml"
mkdir -p "$(dirname "$status")"
cat >"$status" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<orderstatus>
  <order version="2.0" id="4711" state="submited" random="R1" transactionid="T1" lastattempt="unreachable" lastattempttime="2026-12-15T05:00:00Z"/>
  <order version="2.0" id="4712" state="uploading" random="R2" transactionid="T2" lastattempt="unreachable" lastattempttime="2026-12-15T05:00:09Z"/>
</orderstatus>
XML
start_quillora
# The message box is drawn in the middle of the screen, over the empty Pictures folder's grid:
# flat white but for the one line that says the folder has no photos, which runs under the
# box's text and above its OK button.
BOX_TEXT=400x120+600+440
BOX_BOTTOM=400x40+600+545
OK_BUTTON="953 569"
box_shown() { capture notice && ! below "$(spread_of notice "$BOX_TEXT")" 0.1; }
wait_until 30 "the message about the waiting orders is shown" box_shown
click "$OK_BUTTON"
box_gone() { capture closed && below "$(spread_of closed "$BOX_BOTTOM")" 0.02; }
wait_until 10 "OK closes the message" box_gone
main_window_shown || fail "the main window went with the message"
