# A scripted-input file the game cannot use ends the run with exit code 1 and
# a message naming the file and line; nothing of the game starts. A wait
# that is never met fails the run after its limit.
#   -DGAME=... -DWORK=...
# A wait for a line of the game's start passes at once; exit ends the run
# there, long before --frames.
file(WRITE ${WORK}/wait.input "3 wait 600 game: playing offline\n5 exit\n")
execute_process(COMMAND ${GAME} --headless --frames 1000 --input ${WORK}/wait.input --state-out ${WORK}/wait.state
                        --appdata ${WORK}/appdata --cache ${WORK}/cache
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${WORK}/wait.state state)
if(NOT result EQUAL 0 OR NOT state MATCHES "^frames 5\n")
  message(FATAL_ERROR "wait and exit: expected exit 0 after 5 frames, got ${result}, ${state}:\n${out}${err}")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/appdata ${WORK}/cache)
file(CHMOD ${WORK}/appdata ${WORK}/cache DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# Each case: a name, the file's text ("^" separates lines) and the expected message.
set(cases
    "kind|10 down 1 2^11 press 1 2|bad-kind.input:2: wants FRAME"
    "frame|# a comment^^x down 1 2|bad-frame.input:3: wants FRAME"
    "zero|0 down 1 2|bad-zero.input:1: wants FRAME"
    "back|20 down 1 2^10 up 1 2|bad-back.input:2: frames must not go back"
    "extra|5 down 1 2 3 4|bad-extra.input:1: unexpected"
    "id|5 down 1 2 -1|bad-id.input:1: ID 0 to 1000"
    "nan|5 down nan 2|bad-nan.input:1: wants FRAME"
    "wait-limit|5 wait 0 game: x|bad-wait-limit.input:1: LIMIT 1 to 10000000"
    "wait-text|5 wait 10   |bad-wait-text.input:1: wait wants a TEXT"
    "exit-extra|5 exit now|bad-exit-extra.input:1: unexpected"
    "type-empty|5 type   |bad-type-empty.input:1: type wants a TEXT"
    "key-name|5 key tab|bad-key-name.input:1: key wants return or backspace"
    "shot-path|5 shot ../x|bad-shot-path.input:1: shot wants a NAME"
    "shot-extra|5 shot a b|bad-shot-extra.input:1: shot wants a NAME"
    "never|1 wait 2 no line says this^2 down 1 2|bad-never.input:1: no log line with .no line says this. within 2 frames")
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 text)
  list(GET parts 2 expected)
  string(REPLACE "^" "\n" text "${text}")
  file(WRITE ${WORK}/bad-${name}.input "${text}\n")
  execute_process(COMMAND ${GAME} --headless --frames 5 --input ${WORK}/bad-${name}.input --appdata ${WORK}/appdata
                          --cache ${WORK}/cache
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 1 OR NOT "${out}${err}" MATCHES "${expected}")
    message(FATAL_ERROR "case ${name}: expected exit 1 and \"${expected}\", got ${result}:\n${out}${err}")
  endif()
endforeach()
execute_process(COMMAND ${GAME} --headless --frames 5 --input ${WORK}/missing.input --appdata ${WORK}/appdata
                        --cache ${WORK}/cache
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 1 OR NOT "${out}${err}" MATCHES "missing.input: cannot be read")
  message(FATAL_ERROR "a missing input file: expected exit 1, got ${result}:\n${out}${err}")
endif()
# A wait for a line of the game's start passes at once; exit ends the run
# there, long before --frames.
file(WRITE ${WORK}/wait.input "3 wait 600 game: playing offline\n5 exit\n")
execute_process(COMMAND ${GAME} --headless --frames 1000 --input ${WORK}/wait.input --state-out ${WORK}/wait.state
                        --appdata ${WORK}/appdata --cache ${WORK}/cache
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${WORK}/wait.state state)
if(NOT result EQUAL 0 OR NOT state MATCHES "^frames 5\n")
  message(FATAL_ERROR "wait and exit: expected exit 0 after 5 frames, got ${result}, ${state}:\n${out}${err}")
endif()
file(REMOVE_RECURSE ${WORK})
