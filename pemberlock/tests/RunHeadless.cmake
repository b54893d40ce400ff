# Runs the game headless for 60 frames with fresh app-data and cache folders
# and fails unless it exits 0.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/appdata ${WORK}/cache)
file(CHMOD ${WORK}/appdata ${WORK}/cache DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND ${GAME} --headless --frames 60 --appdata ${WORK}/appdata --cache ${WORK}/cache
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pemberlock --headless --frames 60 exited with ${result}")
endif()
