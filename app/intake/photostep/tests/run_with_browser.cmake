# Runs a drive script (-DSCRIPT) as a new user with the media browser installed (the staged
# bundle's local Application Support, -DLOCAL_SUPPORT) and -DPICTURES as the Pictures folder;
# with -DVIDEO=1, a short clip made by ffmpeg is the one file of the Videos folder, and a
# longer one lies in the folder the script knows as @MORE@. With -DPICTURES_IN=<name> the
# Pictures folder made here holds only a folder of that name with -DPICTURES' photos; with
# -DPICTURES_IN="" it is empty; -DBROKEN=1 adds broken.jpg, which is no picture, to that folder.
# With -DMANY=<n> the Pictures folder made here holds n photos, links to -DPICTURES' first. With
# -DTHEN=<script> the program is started again on the same preferences and runs that script,
# after -DREMOVE=<name> (a folder of Pictures), when given, is removed.
# Scripts know the Pictures folder as @PICTURES@. Run in the test's folder.
cmake_minimum_required(VERSION 3.20)
include(quillora_drive_run)
set(videos "${CMAKE_CURRENT_BINARY_DIR}/videos")
file(REMOVE_RECURSE "${CMAKE_CURRENT_BINARY_DIR}/data")
quillora_drive_fresh(videos)
if(VIDEO)
  quillora_drive_step("ffmpeg could not make the test clip" ffmpeg_out
    ffmpeg -loglevel error -y -f lavfi -i testsrc=duration=2:size=320x240:rate=10
    -pix_fmt yuv420p "${videos}/clip.mp4")
  # A second, longer clip for the video step's open dialog, in a folder the browser does not list.
  file(REMOVE_RECURSE "${CMAKE_CURRENT_BINARY_DIR}/more")
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/more")
  quillora_drive_step("ffmpeg could not make the second clip" ffmpeg_out
    ffmpeg -loglevel error -y -f lavfi -i testsrc=duration=3:size=320x240:rate=10
    -pix_fmt yuv420p "${CMAKE_CURRENT_BINARY_DIR}/more/pan.mp4")
endif()
if(DEFINED PICTURES_IN)
  quillora_drive_fresh(pictures)
  set(pictures "${CMAKE_CURRENT_BINARY_DIR}/pictures")
  if(NOT PICTURES_IN STREQUAL "")
    file(GLOB photos "${PICTURES}/*.jpg")
    file(COPY ${photos} DESTINATION "${pictures}/${PICTURES_IN}")
  endif()
  if(BROKEN)
    file(WRITE "${pictures}/${PICTURES_IN}/broken.jpg" "This file was written by the test: it is no picture at all.\n")
  endif()
  set(PICTURES "${pictures}")
endif()
if(MANY)
  quillora_drive_fresh(pictures)
  set(pictures "${CMAKE_CURRENT_BINARY_DIR}/pictures")
  file(GLOB photos "${PICTURES}/*.jpg")
  list(GET photos 0 photo)
  # Numbered from 1000 so that the names sort as the numbers do.
  math(EXPR last "1000 + ${MANY} - 1")
  foreach(number RANGE 1000 ${last})
    file(CREATE_LINK "${photo}" "${pictures}/photo${number}.jpg" SYMBOLIC)
  endforeach()
  set(PICTURES "${pictures}")
endif()
set(ENV{XDG_PICTURES_DIR} "${PICTURES}")
set(ENV{XDG_VIDEOS_DIR} "${videos}")
set(ENV{QUILLORA_LOCAL_SUPPORT} "${LOCAL_SUPPORT}")
unset(ENV{QUILLORA_FOLDER_MODE})
quillora_drive_script(script browser TEMPLATES "${SCRIPT}" SET MORE "${CMAKE_CURRENT_BINARY_DIR}/more"
  PICTURES "${PICTURES}")
quillora_drive_run(drive_out "${script}")
if(DEFINED THEN)
  if(DEFINED REMOVE)
    file(REMOVE_RECURSE "${PICTURES}/${REMOVE}")
  endif()
  quillora_drive_script(again browser_again TEMPLATES "${THEN}" SET PICTURES "${PICTURES}")
  quillora_drive_run(drive_out "${again}")
endif()
