# Runs help_without_browser.drive.in with an xdg-open of the test's own first on PATH that finds
# no program for the page and ends with status 3, as xdg-open does then. -DDRIVE -DSCRIPT
# -DAPP (the staged application folder); run in the test's folder.
cmake_minimum_required(VERSION 3.20)
include(quillora_drive_run)
set(here "${CMAKE_CURRENT_BINARY_DIR}")
quillora_drive_fresh(bin)
file(WRITE "${here}/bin/xdg-open" "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n")
file(CHMOD "${here}/bin/xdg-open" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{PATH} "${here}/bin:$ENV{PATH}")
quillora_drive_script(script help_without_browser TEMPLATES "${SCRIPT}"
  SET PAGE "${APP}/Contents/Language/Help/en/How to shoot.htm")
quillora_drive_run(drive_out "${script}")
