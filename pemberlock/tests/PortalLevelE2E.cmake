# Level 4, our portal level, end to end: with levels 1 to 3 won (saved
# high scores), the menu opens it; a flat shot goes into the portal in front
# of the wall, comes out of the other one beyond it and hits the tower.
#   -DGAME=... -DTESSEL=... -DINPUT=... -DWORK=...
include(${CMAKE_CURRENT_LIST_DIR}/E2ESupport.cmake)
file(REMOVE_RECURSE ${WORK})
save(${WORK}/appdata/highscores.lua
     "level1 = { score = 2000, stars = 1 }\nlevel2 = { score = 3000, stars = 1 }\nlevel3 = { score = 5000, stars = 1 }\n")
play(portal 400 ${WORK}/appdata --input ${INPUT})
expect("${log}" "game: level level4 started with [0-9]+ blocks" "level 4 did not start")
expect("${log}" "game: launch ball1 speed [1-9]" "the shot did not fly")
expect("${log}" "game: portal takes ball1\n" "the shot did not go into the portal")
expect("${log}" "game: portal lets out ball1\n" "the shot did not come out of the other portal")
expect("${log}" "projectileCollision ball1 (post1|post2|roof|crate) impact [0-9.]+ damage [1-9]"
       "the shot did not hit the tower beyond the wall")
expect_not("${log}" "projectileCollision ball1 wall" "the shot hit the wall it was to pass")
expect_not("${log}" "define no function|has no table" "a portal hook or table was missing")
file(REMOVE_RECURSE ${WORK})
