# A level played again in one session plays as in a fresh process, end to
# end: run A plays level 1 with the demo's shots; run B plays its first shot,
# pauses and resumes from the screen, retries the level with the retry
# button and then plays the same shots at the same times after the level's
# start. Both end the same number of frames after that start, with every
# object's state (float bits, --state-out) the same.
#   -DGAME=... -DTESSEL=... -DINPUT=... -DWORK=...
include(${CMAKE_CURRENT_LIST_DIR}/E2ESupport.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# The demo's touches from its first shot on (the menu tap comes first).
file(STRINGS ${INPUT} lines REGEX "^[0-9]+ ")
set(shots "")
set(firstShot "")
foreach(line ${lines})
  string(REGEX MATCH "^([0-9]+) (.*)$" parts "${line}")
  set(frame ${CMAKE_MATCH_1})
  set(rest ${CMAKE_MATCH_2})
  if(frame GREATER_EQUAL 60)
    list(APPEND shots "${frame}|${rest}")
    if(frame LESS_EQUAL 90)
      string(APPEND firstShot "${frame} ${rest}\n")
    endif()
  endif()
endforeach()
function(shifted by out)
  set(text "")
  foreach(entry ${shots})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 frame)
    list(GET parts 1 rest)
    math(EXPR frame "${frame} + ${by}")
    string(APPEND text "${frame} ${rest}\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(tapLevel1 "30 down 223 300\n32 up 223 300\n")
shifted(0 fresh)
file(WRITE ${WORK}/fresh.input "${tapLevel1}${fresh}")
# Retry is let go in frame 312: the level starts 280 frames later than in A.
shifted(280 again)
file(WRITE ${WORK}/again.input
     "${tapLevel1}${firstShot}200 down 56 56\n202 up 56 56\n230 down 568 290\n232 up 568 290\n"
     "310 down 140 56\n312 up 140 56\n${again}")

play(fresh 900 ${WORK}/appdata-fresh --input ${WORK}/fresh.input --state-out ${WORK}/fresh.state)
set(freshLog "${log}")
play(again 1180 ${WORK}/appdata-again --input ${WORK}/again.input --state-out ${WORK}/again.state)
expect("${log}" "game: paused level1" "the pause button did not pause")
expect("${log}" "game: resumed level1" "the pause panel did not resume")
expect("${log}" "game: retry level1" "the retry button did not retry")
count_matches("${log}" "game: level level1 started" starts)
if(NOT starts EQUAL 2)
  message(FATAL_ERROR "level 1 started ${starts} times in the session, not twice")
endif()
expect("${freshLog}" "game: level level1 over" "run A did not finish the level")
expect("${log}" "game: level level1 over" "run B did not finish the level")

# The objects' state, without the frame count.
foreach(run fresh again)
  file(READ ${WORK}/${run}.state text)
  string(REGEX REPLACE "^frames [0-9]+\n" "" text "${text}")
  set(${run}State "${text}")
endforeach()
if(freshState STREQUAL "" OR NOT freshState MATCHES "\npane |^pane ")
  message(FATAL_ERROR "the state of run A lacks the level's objects:\n${freshState}")
endif()
if(NOT freshState STREQUAL againState)
  message(FATAL_ERROR "the level played again differs from a fresh process:\nfresh:\n${freshState}\nagain:\n${againState}")
endif()
# The scores came out the same too.
string(REGEX MATCH "level level1 over: score [0-9]+" freshScore "${freshLog}")
string(REGEX MATCHALL "level level1 over: score [0-9]+" againScores "${log}")
list(GET againScores -1 againScore)
if(NOT freshScore STREQUAL againScore)
  message(FATAL_ERROR "the scores differ: ${freshScore} / ${againScore}")
endif()
file(REMOVE_RECURSE ${WORK})
