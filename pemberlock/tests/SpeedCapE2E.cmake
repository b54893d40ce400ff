# A modded options.lua asking for physicsSpeedFactor = 1e9: the game still
# runs every frame (the steps of one frame are capped), plays the demo's
# first shot to its end and exits when the frames are done.
#   -DGAME=... -DTESSEL=... -DINPUT=... -DBUNDLE=... -DWORK=...
include(${CMAKE_CURRENT_LIST_DIR}/E2ESupport.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${BUNDLE} DESTINATION ${WORK})
file(WRITE ${WORK}/options.lua "gamelua.physicsSpeedFactor = 1e9\n")
execute_process(COMMAND ${TESSEL} datapack data ${WORK}/options.lua ${WORK}/bundle/data/scripts/options.lua
                RESULT_VARIABLE result ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "tessel datapack data failed: ${err}")
endif()
play(fast 400 ${WORK}/appdata --bundle ${WORK}/bundle --input ${INPUT} --state-out ${WORK}/fast.state)
expect("${log}" "game: launch ball1 speed [1-9]" "the first shot did not fly")
expect("${log}" "game: shot 1 over after" "the first shot did not end")
file(READ ${WORK}/fast.state state)
expect("${state}" "^frames 400\n" "the run did not play its frames")
expect_not("${state}" " 7f[c8]00000| ff[c8]00000" "an object's state is not finite")
file(REMOVE_RECURSE ${WORK})
