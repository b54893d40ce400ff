# The game's saves when its disk goes wrong, end to end (the demo input of
# level 1, which ends the level with a new best score):
# - an app-data folder where nothing can be written (a zero file-size
#   limit): the game runs all its frames, says once that it cannot save,
#   keeps the old files as they were, and the next run saves;
# - saved tables whose values have the wrong types, or NaN: the game runs,
#   sets the files aside byte for byte as NAME.corrupt, uses the defaults
#   for what was bad, keeps what was good, and saves the new best score.
#   -DGAME=... -DTESSEL=... -DINPUT=... -DWORK=...
include(${CMAKE_CURRENT_LIST_DIR}/E2ESupport.cmake)
file(REMOVE_RECURSE ${WORK})

# A folder where nothing can be written.
set(full ${WORK}/full)
save(${full}/settings.lua "launches = 4\nplaytime = 10\nlanguage = \"en\"\n")
save(${full}/highscores.lua "level2 = { score = 100, stars = 0 }\n")
file(COPY ${full}/settings.lua ${full}/highscores.lua DESTINATION ${WORK}/before)
play(full 900 ${full} LIMITED --input ${INPUT})
expect("${log}" "game: level level1 over: score [1-9][0-9]* stars" "the level did not play to its end")
count_matches("${log}" "game: cannot save" told)
if(NOT told EQUAL 1)
  message(FATAL_ERROR "the player was told ${told} times that the game cannot save, not once:\n${log}")
endif()
expect_not("${log}" "saved highscores" "a save was reported that did not happen")
expect_not("${log}" "Unhandled exception|Unable to run the main script" "the game failed")
foreach(name settings.lua highscores.lua)
  same_file(${full}/${name} ${WORK}/before/${name} "the old ${name} was not kept")
endforeach()
file(GLOB left RELATIVE ${full} ${full}/*)
# Empty NAME.lock files are the platform files' locks, not saves.
list(FILTER left EXCLUDE REGEX "\\.lock$")
list(SORT left)
if(NOT left STREQUAL "highscores.lua;settings.lua")
  message(FATAL_ERROR "the full folder holds other files than before (half-written saves?): ${left}")
endif()
# Room again: the next run saves (its launch and the level's score).
play(freed 900 ${full} --input ${INPUT})
string(REGEX MATCH "saved highscores level1 = ([0-9]+)" found "${log}")
if(NOT found)
  message(FATAL_ERROR "the run with room did not save the high score:\n${log}")
endif()
saved(${full}/highscores.lua scores)
expect("${scores}" "level1 = {" "highscores.lua lacks level 1")
expect("${scores}" "level2 = {" "highscores.lua lost level 2")
saved(${full}/settings.lua settings)
expect("${settings}" "launches = 5\n" "the settings of the run with room were not saved")

# Bad types and NaN in the saved tables.
set(bad ${WORK}/bad)
save(${bad}/highscores.lua
     "level1 = { score = \"abc\", stars = \"x\" }\nlevel2 = { score = 0/0, stars = 1 }\nlevel3 = { score = 600, stars = 2 }\n")
save(${bad}/settings.lua "launches = \"abc\"\nplaytime = \"x\"\nvolume = 0/0\naudioEnabled = 1\n")
file(COPY ${bad}/settings.lua ${bad}/highscores.lua DESTINATION ${WORK}/bad-before)
play(bad 900 ${bad} --input ${INPUT})
expect("${log}" "game: highscores.lua read back with bad values \\(level1 level2\\)" "the bad scores were not refused")
expect("${log}" "game: settings.lua read back with bad values \\(audioEnabled launches playtime volume\\)"
       "the bad settings were not refused")
expect("${log}" "set aside as highscores.lua.corrupt\n" "highscores.lua was not set aside")
expect("${log}" "set aside as settings.lua.corrupt\n" "settings.lua was not set aside")
expect_not("${log}" "abc" "a saved value reached the log")
string(REGEX MATCH "saved highscores level1 = ([0-9]+)" found "${log}")
if(NOT found)
  message(FATAL_ERROR "the bad record blocked the new high score:\n${log}")
endif()
set(score ${CMAKE_MATCH_1})
same_file(${bad}/highscores.lua.corrupt ${WORK}/bad-before/highscores.lua "highscores.lua was not set aside whole")
same_file(${bad}/settings.lua.corrupt ${WORK}/bad-before/settings.lua "settings.lua was not set aside whole")
saved(${bad}/highscores.lua scores)
expect("${scores}" "score = ${score}[\n,]" "the new best score was not saved")
expect("${scores}" "score = 600[\n,]" "the good record was lost")
expect_not("${scores}" "level2" "the NaN record was kept")
saved(${bad}/settings.lua settings)
expect("${settings}" "launches = 1\n" "the launches did not start again from the default")
# The next start finds nothing bad.
play(bad-again 5 ${bad})
expect_not("${log}" "bad values|set aside" "good tables were refused")
saved(${bad}/settings.lua settings)
expect("${settings}" "launches = 2\n" "the second start did not count on")
file(REMOVE_RECURSE ${WORK})
