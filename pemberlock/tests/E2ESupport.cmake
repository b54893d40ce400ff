# Shared by the game's end-to-end scripts: runs of the game binary and
# checks of their log. Each script sets GAME, TESSEL and WORK first.

# play(NAME FRAMES APPDATA [LIMITED] args...): runs the game headless on the
# app-data folder APPDATA (made private when missing) and a cache of its own;
# with LIMITED no file can grow (a zero file-size limit, SIGXFSZ ignored, as
# on a full disk). Fails unless it exits 0; sets log to its output, every
# level of it (--verbose: the checks read the status lines).
function(play name frames appdata)
  set(prefix "")
  set(args ${ARGN})
  if(args)
    list(GET args 0 first)
    if(first STREQUAL "LIMITED")
      list(REMOVE_AT args 0)
      # (no ";" in the line: it would split the CMake list)
      set(prefix sh -c "trap '' XFSZ && ulimit -f 0 && exec \"$@\"" sh)
    endif()
  endif()
  file(MAKE_DIRECTORY ${appdata} ${WORK}/cache-${name})
  file(CHMOD ${appdata} ${WORK}/cache-${name} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  execute_process(COMMAND ${prefix} ${GAME} --headless --verbose --frames ${frames} --appdata ${appdata}
                          --cache ${WORK}/cache-${name} ${args}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(WRITE ${WORK}/${name}.log "${out}${err}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "run ${name} exited with ${result}:\n${out}${err}")
  endif()
  set(log "${out}${err}" PARENT_SCOPE)
endfunction()

function(expect log pattern what)
  if(NOT log MATCHES "${pattern}")
    message(FATAL_ERROR "${what} (no line matching \"${pattern}\")")
  endif()
endfunction()

function(expect_not log pattern what)
  if(log MATCHES "${pattern}")
    message(FATAL_ERROR "${what} (a line matches \"${pattern}\")")
  endif()
endfunction()

# How many times pattern occurs in log, into the variable out.
function(count_matches log pattern out)
  string(REGEX MATCHALL "${pattern}" found "${log}")
  list(LENGTH found n)
  set(${out} ${n} PARENT_SCOPE)
endfunction()

# save(FILE TEXT): TEXT as a saved table at FILE (the save-data key).
function(save file text)
  file(WRITE ${WORK}/save-input.lua "${text}")
  get_filename_component(folder ${file} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${TESSEL} datapack save ${WORK}/save-input.lua ${file} RESULT_VARIABLE result
                  ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "tessel datapack save failed: ${err}")
  endif()
endfunction()

# saved(FILE out): the text of the saved table FILE, into the variable out.
function(saved file out)
  execute_process(COMMAND ${TESSEL} datapack unpack --save ${file} - RESULT_VARIABLE result OUTPUT_VARIABLE text
                  ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${file} does not read back: ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(same_file a b what)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${a} ${b} RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${what}: ${a} differs from ${b}")
  endif()
endfunction()
