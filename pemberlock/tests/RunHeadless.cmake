# Runs the game headless for 60 frames, twice, on one fresh app-data folder:
# each run must exit 0, and the second must see the settings the first saved
# (the start-up scripts count launches in the saved settings); the component
# loading report stays out of the output.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/appdata ${WORK}/cache)
file(CHMOD ${WORK}/appdata ${WORK}/cache DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
foreach(run 1 2)
  execute_process(COMMAND ${GAME} --headless --frames 60 --appdata ${WORK}/appdata --cache ${WORK}/cache
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("run ${run}: ${out}${err}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "pemberlock --headless --frames 60 exited with ${result} in run ${run}")
  endif()
  # The scene classes' loading report is debug logging, not the game's output.
  if(out MATCHES "Loading Component")
    message(FATAL_ERROR "the game printed the component loading report:
${out}")
  endif()
endforeach()
execute_process(COMMAND ${TESSEL} datapack unpack --save ${WORK}/appdata/settings.lua -
                RESULT_VARIABLE result OUTPUT_VARIABLE settings ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT settings MATCHES "launches = 2\n")
  message(FATAL_ERROR "the second run did not see the first run's settings: ${settings}${err}")
endif()
file(REMOVE_RECURSE ${WORK})
