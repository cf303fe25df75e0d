# Runs a photo-step drive script (-DSCRIPT) on folders of photos made here from the shared
# test data (-DTESTDATA), on fresh preferences: a/ and b/ hold one slope photo each; mixed/ two
# slope photos and a forest photo of another size; damaged/ two slope photos and broken.jpg,
# which is no picture; copies/ eight copies of one photo, all of one file time; long/ four
# slope photos and three forest photos of another size under long names. -DOPEN (paths
# relative to the test's folder, joined by "|") are opened with the program; -DFOLDER (relative)
# is the last folder of the tree. With -DLOCAL_SUPPORT (the staged bundle's local Application
# Support) the program starts in the media browser, an empty pictures/ as its Pictures folder.
# Run in the test's folder.
cmake_minimum_required(VERSION 3.20)
include(quillora_drive_run)
set(here "${CMAKE_CURRENT_BINARY_DIR}")
quillora_drive_fresh(a b mixed damaged copies long pictures)
set(slope "${TESTDATA}/panorama/slope")
file(COPY "${slope}/image01.jpg" DESTINATION "${here}/a")
file(COPY "${slope}/image02.jpg" DESTINATION "${here}/b")
file(COPY "${slope}/image01.jpg" "${slope}/image02.jpg" "${TESTDATA}/panorama/forest/image10.jpg"
  DESTINATION "${here}/mixed")
file(COPY "${slope}/image01.jpg" "${slope}/image02.jpg" DESTINATION "${here}/damaged")
file(WRITE "${here}/damaged/broken.jpg" "This file was written by the test: it is no picture at all.\n")
file(COPY "${slope}/image01.jpg" "${slope}/image02.jpg" "${slope}/image03.jpg" "${slope}/image04.jpg"
  DESTINATION "${here}/long")
foreach(number 1 2 3)
  file(COPY_FILE "${TESTDATA}/panorama/forest/image10.jpg" "${here}/long/the_forest_seen_from_the_ridge_${number}.jpg")
endforeach()
set(copies)
foreach(number 0006 0004 0001 0008 0005 0003 0007 0002)
  file(COPY_FILE "${slope}/image03.jpg" "${here}/copies/IMG_${number}.JPG")
  list(APPEND copies "${here}/copies/IMG_${number}.JPG")
endforeach()
quillora_drive_step("the copies could not be given one time" touch_out touch -d "2020-05-01 12:00:00" ${copies})

set(entries "")
if(DEFINED FOLDER)
  string(APPEND entries "\t<key>lastopentreefolder</key>\n\t<string>${here}/${FOLDER}</string>\n")
endif()
file(WRITE "${here}/config/com.zovanta.quv5.plist"
  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n${entries}</dict>\n</plist>\n")
if(DEFINED LOCAL_SUPPORT)
  set(ENV{XDG_PICTURES_DIR} "${here}/pictures")
  set(ENV{QUILLORA_LOCAL_SUPPORT} "${LOCAL_SUPPORT}")
  unset(ENV{QUILLORA_FOLDER_MODE})
endif()
string(REPLACE "|" ";" OPEN "${OPEN}")
list(TRANSFORM OPEN PREPEND "${here}/")
quillora_drive_run(drive_out "${SCRIPT}" ${OPEN})
