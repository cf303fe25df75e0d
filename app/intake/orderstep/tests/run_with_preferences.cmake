# Runs a drive script (-DSCRIPT) on fresh preferences: [-DMODE=<drop mode>]
# [-DFOLDER=<last tree folder>] [-DOPEN_FOLDER=<last folder of the open dialog>]
# [-DPHOTOS=<paths joined by "|">]; run in the test's folder.
# MODE is the stitch mode the dropped photos ask for (MONITOR_DROG_MODEL); the program clears it
# once the drop is taken, so each run writes it anew. PHOTOS are opened with the program.
cmake_minimum_required(VERSION 3.20)
include(quillora_drive_run)
quillora_drive_fresh()
set(entries "")
if(DEFINED MODE)
  string(APPEND entries "\t<key>MONITOR_DROG_MODEL</key>\n\t<integer>${MODE}</integer>\n")
endif()
if(DEFINED FOLDER)
  string(APPEND entries "\t<key>lastopentreefolder</key>\n\t<string>${FOLDER}</string>\n")
endif()
if(DEFINED OPEN_FOLDER)
  string(APPEND entries "\t<key>lastopenfolder</key>\n\t<string>${OPEN_FOLDER}</string>\n")
endif()
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/config/com.zovanta.quv5.plist"
  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n${entries}</dict>\n</plist>\n")
quillora_drive_run(drive_out "${SCRIPT}" ${PHOTOS})
