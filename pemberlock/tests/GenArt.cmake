# tessel gen-art: the same inputs give the same bytes, the sheet descriptions
# build, and bad text tables are refused with the reason.
#   -DTESSEL=... -DTTF=... -DTEXTS=... -DWORK=...
file(REMOVE_RECURSE ${WORK})
foreach(run a b)
  foreach(step "sprites;--ttf;${TTF};${WORK}/${run}/sprites" "font;--ttf;${TTF};--size;20;${WORK}/${run}/font"
               "sounds;${WORK}/${run}/sounds" "texts;${TEXTS};${WORK}/${run}/texts.dat")
    execute_process(COMMAND ${TESSEL} gen-art ${step} RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "tessel gen-art ${step} failed: ${err}")
    endif()
  endforeach()
endforeach()
file(GLOB_RECURSE made RELATIVE ${WORK}/a ${WORK}/a/*)
list(LENGTH made count)
if(count LESS 100)
  message(FATAL_ERROR "gen-art wrote only ${count} files")
endif()
foreach(f ${made})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/a/${f} ${WORK}/b/${f} RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "two runs of gen-art differ in ${f}")
  endif()
endforeach()
# The descriptions build into a sheet and a font that list what was drawn.
execute_process(COMMAND ${TESSEL} sheet build ${WORK}/a/sprites/game.json ${WORK}/game.dat RESULT_VARIABLE r1 ERROR_VARIABLE e1 OUTPUT_QUIET)
execute_process(COMMAND ${TESSEL} sheet build ${WORK}/a/font/font.json ${WORK}/ui.dat RESULT_VARIABLE r2 ERROR_VARIABLE e2 OUTPUT_QUIET)
execute_process(COMMAND ${TESSEL} sheet print ${WORK}/game.dat ${WORK}/ui.dat ${WORK}/a/texts.dat
                RESULT_VARIABLE r3 OUTPUT_VARIABLE printed ERROR_VARIABLE e3)
if(NOT r1 EQUAL 0 OR NOT r2 EQUAL 0 OR NOT r3 EQUAL 0)
  message(FATAL_ERROR "the generated descriptions do not build: ${e1}${e2}${e3}")
endif()
foreach(name wood_box_2 stone_post_0 glass_plank_1 ball projectile sling band bg_hills_far fg_ground splinter
             PARTICLE_SLINGDOT star_full num_7 TRAIL_WHITE_1 box_tl box_c box_br button_pause button_retry portal
             spark "102 glyphs" "Sch")
  if(NOT printed MATCHES "${name}")
    message(FATAL_ERROR "the built assets lack ${name}:\n${printed}")
  endif()
endforeach()
# The sounds read back as audio.
execute_process(COMMAND ${TESSEL} audio decode ${WORK}/a/sounds/break.wav ${WORK}/break.raw
                RESULT_VARIABLE result OUTPUT_VARIABLE info ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "break.wav does not decode: ${info}${err}")
endif()
# Bad text tables: the reason, exit 2, no file.
set(cases "{\"texts\": {}}|wants \"languages\" and \"texts\""
          "{\"languages\": [], \"texts\": {}}|no languages"
          "{\"languages\": [\"en\", \"de\"], \"texts\": {\"A\": [\"x\"]}}|\"A\" needs one text per language")
set(i 0)
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 text)
  list(GET parts 1 expected)
  math(EXPR i "${i} + 1")
  file(WRITE ${WORK}/bad${i}.json "${text}")
  execute_process(COMMAND ${TESSEL} gen-art texts ${WORK}/bad${i}.json ${WORK}/bad${i}.dat
                  RESULT_VARIABLE result ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT result EQUAL 2 OR NOT err MATCHES "${expected}" OR EXISTS ${WORK}/bad${i}.dat)
    message(FATAL_ERROR "bad text table ${i}: expected exit 2 and \"${expected}\", got ${result}: ${err}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
