# The headless picture of an input (the demo input: what tools/play --headless
# shows) at frame 600 (or FRAMES) against a golden picture, both at a quarter
# of the size, within a tolerance of RMSE (ImageMagick's compare, normalised
# 0 to 1).
#   -DGAME=... -DINPUT=... -DGOLDEN=... -DCONVERT=... -DCOMPARE=... -DWORK=... [-DTOLERANCE=0.03] [-DFRAMES=600]
if(NOT TOLERANCE)
  set(TOLERANCE 0.03)
endif()
if(NOT FRAMES)
  set(FRAMES 600)
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/appdata ${WORK}/cache)
file(CHMOD ${WORK}/appdata ${WORK}/cache DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND ${GAME} --headless --frames ${FRAMES} --input ${INPUT} --screenshot ${WORK}/shot.png
                        --appdata ${WORK}/appdata --cache ${WORK}/cache
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the game exited with ${result}:\n${out}${err}")
endif()
execute_process(COMMAND ${CONVERT} ${WORK}/shot.png -resize 284x160 -strip ${WORK}/small.png RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "convert failed on ${WORK}/shot.png")
endif()
execute_process(COMMAND ${COMPARE} -metric RMSE ${GOLDEN} ${WORK}/small.png null: ERROR_VARIABLE metric
                OUTPUT_VARIABLE ignored)
if(NOT metric MATCHES "\\(([0-9.e-]+)\\)")
  message(FATAL_ERROR "compare gave no metric: ${metric}")
endif()
set(rmse ${CMAKE_MATCH_1})
message("RMSE against the golden picture: ${rmse}")
if(rmse GREATER ${TOLERANCE})
  message(FATAL_ERROR "the picture differs from ${GOLDEN} by ${rmse} (more than ${TOLERANCE}); see ${WORK}/shot.png")
endif()
file(REMOVE_RECURSE ${WORK})
