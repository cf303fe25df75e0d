#!/usr/bin/env bash
# Runs the print drive scripts and copies what they show here:
# app/edit/print/snapshots/make-snapshots.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
build=${1:-$root/build}
ctest --test-dir "$build" -R "^drive_print_(from_view|from_edit|page_setup)$" --output-on-failure
snaps="$build/drive-snaps"
cp "$snaps/drive_print_from_view/print_step.png" "$here/print_from_view.png"
cp "$snaps/drive_print_from_edit/print_two_sheets.png" "$here/print_from_edit_two_sheets.png"
cp "$snaps/drive_print_from_edit/print_from_edit_page-1.png" "$here/print_from_edit_page-1.png"
cp "$snaps/drive_print_from_edit/print_from_edit_page-2.png" "$here/print_from_edit_page-2.png"
cp "$snaps/drive_print_from_view/print_dialog.png" "$here/print_dialog.png"
cp "$snaps/drive_print_page_setup/page_setup.png" "$here/page_setup.png"
cp "$snaps/drive_print_page_setup/print_step_portrait.png" "$here/print_step_portrait.png"
