# Runs a drive script on fresh preferences:
#   cmake -DDRIVE=... -DSCRIPT=... -DCONFIG=<preferences folder> [-DMODE=<drop mode>]
#         [-DFOLDER=<last tree folder>] [-DPHOTOS=<paths joined by "|">] -P run_with_preferences.cmake
# MODE is the stitch mode the dropped photos ask for (MONITOR_DROG_MODEL); the program clears it
# once the drop is taken, so each run writes it anew. PHOTOS are opened with the program.
file(REMOVE_RECURSE "${CONFIG}")
set(entries "")
if(DEFINED MODE)
  string(APPEND entries "\t<key>MONITOR_DROG_MODEL</key>\n\t<integer>${MODE}</integer>\n")
endif()
if(DEFINED FOLDER)
  string(APPEND entries "\t<key>lastopentreefolder</key>\n\t<string>${FOLDER}</string>\n")
endif()
file(WRITE "${CONFIG}/com.zovanta.quv5.plist"
  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n${entries}</dict>\n</plist>\n")
set(ENV{XDG_CONFIG_HOME} "${CONFIG}")
string(REPLACE "|" ";" photos "${PHOTOS}")
execute_process(COMMAND "${DRIVE}" "${SCRIPT}" ${photos} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} failed (${result})")
endif()
