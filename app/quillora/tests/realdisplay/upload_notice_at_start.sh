#!/usr/bin/env bash
# Orders the uploader could not send because the order server could not be reached: the next
# start of Quillora says so in one message over the main window (however many orders wait),
# and OK closes it.
. "$(dirname "$0")/screen.sh"
start_screen
write_order_status <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<orderstatus>
  <order version="2.0" id="4711" state="submited" random="R1" transactionid="T1" lastattempt="unreachable" lastattempttime="2026-12-15T05:00:00Z"/>
  <order version="2.0" id="4712" state="uploading" random="R2" transactionid="T2" lastattempt="unreachable" lastattempttime="2026-12-15T05:00:09Z"/>
</orderstatus>
XML
start_quillora
start_message_shown notice "the message about the waiting orders is shown"
close_start_message
