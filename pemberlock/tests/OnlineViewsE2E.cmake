# The online views end to end, against a local cloud (tools/with-local-cloud
# runs this script beside a fresh one, its address in LOCAL_CLOUD_URL): the
# demo input online-views.input runs from a fresh app-data folder and again
# from the same folder, each to exit 0, and the screens it pictures on the
# first run ("FRAME shot NAME") match their golden pictures, at a quarter of
# the size, within a tolerance of RMSE (ImageMagick's compare, 0 to 1).
#   -DGAME=... -DGAME_CENTER=... -DINPUT=... -DGOLDEN_DIR=... -DCONVERT=... -DCOMPARE=... -DWORK=...
#   [-DTOLERANCE=0.04] [-DUPDATE=1: write the goldens instead]
if(NOT TOLERANCE)
  set(TOLERANCE 0.04)
endif()
# A video plays in wall-clock time, the frames of a run do not: where a
# shot shows a video's picture, that rectangle of the small picture
# (x0,y0 x1,y1) is blacked out in both before they are compared, and what
# lies around it (the overlay's countdown and label) is compared as the
# rest. The whole picture is compared too, both blurred so that where the
# clip's stripes have scrolled to does not count, within VIDEO_TOLERANCE:
# it must still be the clip (a black one is 0.44 away).
set(VIDEO_TOLERANCE 0.12)
set(video_hint-video.png "22,0 261,154")
file(REMOVE_RECURSE ${WORK})
set(url "$ENV{LOCAL_CLOUD_URL}")
if(NOT url MATCHES "^http://127\\.0\\.0\\.1:[0-9]+$")
  message(FATAL_ERROR "no local cloud (LOCAL_CLOUD_URL is \"${url}\")")
endif()
set(appdata ${WORK}/appdata)
file(MAKE_DIRECTORY ${appdata} ${WORK}/cache)
file(CHMOD ${appdata} ${WORK}/cache DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(COPY_FILE ${GAME_CENTER} ${appdata}/GameCenter.json)
# The Facebook stand-in signs in through the cloud's Graph routes, as tools/play sets it.
file(WRITE ${appdata}/Facebook.json
     "{\"FacebookAppID\": \"4815162342\", \"graphBase\": \"${url}/graph\", \"localCloud\": true}\n")
file(CHMOD ${appdata}/Facebook.json PERMISSIONS OWNER_READ OWNER_WRITE)

foreach(run 1 2)
  file(MAKE_DIRECTORY ${WORK}/shots-${run})
  execute_process(COMMAND ${GAME} --headless --frames 30000 --input ${INPUT} --cloud ${url} --shots ${WORK}/shots-${run}
                          --appdata ${appdata} --cache ${WORK}/cache
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "run ${run}: the game exited with ${result}:\n${out}${err}")
  endif()
endforeach()

file(GLOB shots RELATIVE ${WORK}/shots-1 ${WORK}/shots-1/*.png)
if(NOT shots)
  message(FATAL_ERROR "the input pictured nothing")
endif()
foreach(shot ${shots})
  set(small ${WORK}/small-${shot})
  execute_process(COMMAND ${CONVERT} ${WORK}/shots-1/${shot} -resize 284x160 -strip ${small} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "convert failed on ${shot}")
  endif()
  set(golden ${GOLDEN_DIR}/online-${shot})
  if(UPDATE)
    file(COPY_FILE ${small} ${golden})
    continue()
  endif()
  if(NOT EXISTS ${golden})
    message(FATAL_ERROR "no golden picture ${golden} for the shot ${shot}")
  endif()
  set(video "${video_${shot}}")
  set(pairs "${golden}|${small}|${TOLERANCE}|picture")
  if(video)
    foreach(side golden small)
      execute_process(COMMAND ${CONVERT} ${${side}} -fill black -draw "rectangle ${video}" ${WORK}/masked-${side}-${shot}
                      RESULT_VARIABLE masked)
      execute_process(COMMAND ${CONVERT} ${${side}} -blur 0x6 ${WORK}/blurred-${side}-${shot} RESULT_VARIABLE blurred)
      if(NOT masked EQUAL 0 OR NOT blurred EQUAL 0)
        message(FATAL_ERROR "convert could not mask or blur the video of ${shot}")
      endif()
    endforeach()
    set(pairs "${WORK}/blurred-golden-${shot}|${WORK}/blurred-small-${shot}|${VIDEO_TOLERANCE}|whole, blurred"
              "${WORK}/masked-golden-${shot}|${WORK}/masked-small-${shot}|${TOLERANCE}|around the video")
  endif()
  foreach(pair ${pairs})
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 a)
    list(GET pair 1 b)
    list(GET pair 2 tolerance)
    list(GET pair 3 part)
    execute_process(COMMAND ${COMPARE} -metric RMSE ${a} ${b} null: ERROR_VARIABLE metric OUTPUT_VARIABLE ignored)
    if(NOT metric MATCHES "\\(([0-9.e-]+)\\)")
      message(FATAL_ERROR "compare gave no metric for ${shot}: ${metric}")
    endif()
    set(rmse ${CMAKE_MATCH_1})
    message("${shot} ${part}: RMSE against the golden picture ${rmse}")
    if(rmse GREATER ${tolerance})
      message(FATAL_ERROR "${shot} ${part} differs from ${golden} by ${rmse} (more than ${tolerance}); see ${WORK}/shots-1/${shot}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${WORK})
