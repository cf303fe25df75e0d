#!/usr/bin/env bash
# On a home that takes no writes the photo step's Cart button says that online ordering is not
# available because the order data folder is read-only, naming it, not that the Internet
# connection may be down. The program runs headless in a user, mount and network namespace of
# the test's own, whose home is a read-only tmpfs (skipped, exit 77, where such a namespace
# cannot be made); no network, so no order server is asked.
#   read_only_home_drive.sh DRIVE APP OUT
set -euo pipefail
drive=$1 app=$2 out=$3
if ! unshare -rmn true 2>/dev/null; then
  echo "no user, mount and network namespace here" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/data" "$work/local" "$out"
folder="$work/config/com.zovanta.Ovelt"
cat >"$work/read-only-home.drive" <<DRIVE
wait MainFrame/butn_ViewOrder visible
click MainFrame/butn_ViewOrder
wait GeneralDialog/view_text
expect GeneralDialog/view_text text "Online ordering is not available: the order data folder $folder is read-only. Quillora keeps your cart and orders there."
snap read-only-home.png GeneralDialog
click GeneralDialog/butn_ok
DRIVE
export drive app out work
unshare -rmn bash -euo pipefail -c '
  mount -t tmpfs -o ro tmpfs "$work/config"
  mount -t tmpfs -o ro tmpfs "$work/data"
  export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" QUILLORA_LOCAL_SUPPORT="$work/local"
  export QUILLORA_BACKEND=headless
  cd "$out"
  "$drive" --app "$app" "$work/read-only-home.drive"
'
echo "read-only home: the Cart button names the order data folder as read-only"
