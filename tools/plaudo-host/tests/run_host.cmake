# Makes the ten-second clip, runs the host on it and checks its summary line.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${FFMPEG}" -v error -y -loop 1 -framerate 25 -i "${PHOTO}"
                -vf "crop=640:480:'n*4':720,fade=t=in:st=3:d=0.1" -frames:v 250 -c:v mjpeg -q:v 3 "${WORK}/clip.avi"
                RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "ffmpeg could not make the clip")
endif()
execute_process(COMMAND "${HOST}" "${WORK}/clip.avi" --size 160x160 -o "${WORK}/thumb.png"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "plaudo-host failed (${rc})")
endif()
if(NOT out MATCHES "thumbnail=160x120 duration=([0-9]+) position=([0-9]+) seconds=[0-9.]+\n$")
  message(FATAL_ERROR "unexpected summary")
endif()
set(duration ${CMAKE_MATCH_1})
set(position ${CMAKE_MATCH_2})
if(duration LESS 9960 OR duration GREATER 10040 OR position LESS 920 OR position GREATER 1080)
  message(FATAL_ERROR "duration ${duration} or position ${position} out of range")
endif()
if(NOT EXISTS "${WORK}/thumb.png")
  message(FATAL_ERROR "no thumbnail file")
endif()
# The frame at 4,000 ms shows the photo's 640 x 480 region at (400, 720).
execute_process(COMMAND "${MATCH}" "${WORK}/thumb.png" "${PHOTO}" 400 720 640 480 0.8
                OUTPUT_VARIABLE matched RESULT_VARIABLE rc)
message("${matched}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the thumbnail is not the frame at 4,000 ms")
endif()
