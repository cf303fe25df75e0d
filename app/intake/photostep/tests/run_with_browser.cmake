# Runs a drive script as a new user with the media browser installed (the staged bundle's
# local Application Support) and PICTURES as the Pictures folder; with VIDEO set, a short clip
# made by ffmpeg is the one file of the Videos folder:
#   cmake -DDRIVE=... -DSCRIPT=... -DOUT=<folder> -DLOCAL_SUPPORT=... -DPICTURES=... [-DVIDEO=1] -P run_with_browser.cmake
file(REMOVE_RECURSE "${OUT}/config" "${OUT}/data" "${OUT}/videos")
file(MAKE_DIRECTORY "${OUT}/videos")
if(VIDEO)
  execute_process(
    COMMAND ffmpeg -loglevel error -y -f lavfi -i testsrc=duration=2:size=320x240:rate=10
            -pix_fmt yuv420p "${OUT}/videos/clip.mp4"
    RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "ffmpeg could not make the test clip (${made})")
  endif()
endif()
set(ENV{XDG_CONFIG_HOME} "${OUT}/config")
set(ENV{XDG_DATA_HOME} "${OUT}/data")
set(ENV{XDG_PICTURES_DIR} "${PICTURES}")
set(ENV{XDG_VIDEOS_DIR} "${OUT}/videos")
set(ENV{QUILLORA_LOCAL_SUPPORT} "${LOCAL_SUPPORT}")
set(ENV{QUILLORA_BACKEND} "headless")
execute_process(COMMAND "${DRIVE}" "${SCRIPT}" RESULT_VARIABLE result WORKING_DIRECTORY "${OUT}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} failed (${result})")
endif()
