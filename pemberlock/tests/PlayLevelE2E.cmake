# Plays level 1 headless with scripted touches at a fixed 1/60 s step and
# checks the game end to end: the shot flies and leaves a growing trail, the
# projectile hits with an impact above 0 and damages a block, a destroyed
# block is removed, every shot comes to rest within 15 simulated seconds, the
# score is above 0 and saved in "highscores.lua", a second run reads it back,
# and two runs of the same input end with bit-identical objects and pictures.
# Then level 2 (open with level 1's star) is played with the scripted touches
# of level2-joints.input beside INPUT: its welds are built from the level
# file, the right one breaks under a hard hit, the left one holds.
#   -DGAME=... -DTESSEL=... -DINPUT=... -DWORK=...
include(${CMAKE_CURRENT_LIST_DIR}/E2ESupport.cmake)
file(REMOVE_RECURSE ${WORK})

play(first 900 ${WORK}/appdata-1 --input ${INPUT} --state-out ${WORK}/state-1.txt --screenshot ${WORK}/shot-1.png)
set(first "${log}")
expect("${first}" "game: launch ball1 speed [1-9]" "the first shot did not fly")
expect("${first}" "game: trail 10 points" "the projectile's trail did not grow")
expect("${first}" "projectileCollision ball[0-9] [a-z0-9]+ impact [0-9]*[1-9][0-9.]* damage [1-9]"
       "no hit with an impact above 0 damaged a block")
expect("${first}" "game: block [a-z0-9]+ removed" "no destroyed block was removed")
# Each shot ends once the world rests; the game gives up (and says 15.0x s) after 15 s.
string(REGEX MATCHALL "shot [0-9] over after [0-9.]+ s, world at rest" rests "${first}")
list(LENGTH rests count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "expected three shots to come to rest, saw: ${rests}")
endif()
foreach(rest ${rests})
  string(REGEX REPLACE ".* after ([0-9.]+) s.*" "\\1" seconds "${rest}")
  if(seconds GREATER_EQUAL 15)
    message(FATAL_ERROR "the world did not come to rest within 15 s: ${rest}")
  endif()
endforeach()
string(REGEX MATCH "saved highscores level1 = ([0-9]+)" saved "${first}")
set(score "${CMAKE_MATCH_1}")
if(NOT saved OR score LESS_EQUAL 0)
  message(FATAL_ERROR "no score above 0 was saved")
endif()

# The saved table decrypts (save-data key) to Lua text holding the score.
execute_process(COMMAND ${TESSEL} datapack unpack --save ${WORK}/appdata-1/highscores.lua -
                RESULT_VARIABLE result OUTPUT_VARIABLE table ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT table MATCHES "level1 = {" OR NOT table MATCHES "score = ${score}[\n,]")
  message(FATAL_ERROR "highscores.lua does not hold level1's score ${score}: ${table}${err}")
endif()

# A second start reads the high score back.
play(second 5 ${WORK}/appdata-1)
expect("${log}" "game: best level1 = ${score} stars" "the second run did not load the saved high score")

# The same input again on fresh folders ends bit for bit the same.
play(third 900 ${WORK}/appdata-3 --input ${INPUT} --state-out ${WORK}/state-3.txt --screenshot ${WORK}/shot-3.png)
foreach(file state shot)
  set(ext txt)
  if(file STREQUAL "shot")
    set(ext png)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${file}-1.${ext} ${WORK}/${file}-3.${ext}
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "two runs of the same input differ in ${file}-1.${ext} and ${file}-3.${ext}")
  endif()
endforeach()
file(READ ${WORK}/state-1.txt state)
if(NOT state MATCHES "frames 900\n" OR NOT state MATCHES "\npane ")
  message(FATAL_ERROR "the state file lacks the frames or the level's objects:\n${state}")
endif()

# Level 2's joints, on the app data of the first run (level 1 has a star there).
get_filename_component(inputs ${INPUT} DIRECTORY)
play(joints 900 ${WORK}/appdata-1 --input ${inputs}/level2-joints.input)
expect("${log}" "game: level level2 started with 8 blocks" "level 2 did not start")
expect("${log}" "game: joints built: peg1 peg2\n" "level 2's welds were not built")
expect("${log}" "projectileCollision ball1 post2 impact" "shot 1 did not hit the right post")
expect("${log}" "game: joint peg2 broke" "the right weld did not break under the hit")
if(log MATCHES "joint peg1 broke")
  message(FATAL_ERROR "the left weld broke, though no hit on its tower was hard enough")
endif()
expect("${log}" "projectileCollision ball2 base1 impact" "shot 2 did not hit the left footing")
expect("${log}" "shot 2 over after [0-9.]+ s, world at rest[^\n]*\n[^\n]*game: joints holding: peg1\n"
       "the left weld did not hold through shot 2")
file(REMOVE_RECURSE ${WORK})
