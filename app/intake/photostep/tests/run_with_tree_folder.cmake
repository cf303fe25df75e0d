# Runs a drive script on fresh preferences whose last tree folder is FOLDER:
#   cmake -DDRIVE=... -DSCRIPT=... -DFOLDER=... -DCONFIG=<preferences folder> -P run_with_tree_folder.cmake
file(REMOVE_RECURSE "${CONFIG}")
file(WRITE "${CONFIG}/com.zovanta.quv5.plist"
  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
  "\t<key>lastopentreefolder</key>\n\t<string>${FOLDER}</string>\n</dict>\n</plist>\n")
set(ENV{XDG_CONFIG_HOME} "${CONFIG}")
execute_process(COMMAND "${DRIVE}" "${SCRIPT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} failed (${result})")
endif()
