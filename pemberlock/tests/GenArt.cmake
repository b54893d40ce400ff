# tessel gen-art: the same inputs give the same bytes, the sheet descriptions
# build, bad text tables are refused with the reason, and the cloud views'
# images are there, at their sizes, for every name the views' code gives, with
# pressed faces darker than their normal ones.
#   -DTESSEL=... -DTTF=... -DTEXTS=... -DSOURCE=<repository> -DCONVERT=<ImageMagick convert> -DWORK=...
file(REMOVE_RECURSE ${WORK})
foreach(run a b)
  foreach(step "sprites;--ttf;${TTF};${WORK}/${run}/sprites" "font;--ttf;${TTF};--size;20;${WORK}/${run}/font"
               "sounds;${WORK}/${run}/sounds" "texts;${TEXTS};${WORK}/${run}/texts.dat" "ui;${WORK}/${run}/ui")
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
             spark "105 glyphs" "Sch")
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

# The cloud views' images: each at the size its view shows it.
set(ui ${WORK}/a/ui)
set(sizes
    identity/plumfrost_panel:48x48 identity/button_ok:100x40 identity/button_ok_down:100x40
    identity/plumfrost_button_wide:272x40 identity/plumfrost_button_back:100x40 identity/plumfrost_button_next:96x40
    identity/plumfrost_corner_button:30x30
    identity/plumfrost_error_icon:24x24 identity/plumfrost_info_icon:24x24
    identity/plumfrost_textbox:16x36 identity/plumfrost_textbox_left:8x36 identity/plumfrost_textbox_right:8x36
    identity/plumfrost_textbox_error:16x36 identity/plumfrost_textbox_error_left:8x36
    identity/plumfrost_textbox_error_right:8x36 identity/plumfrost_datemonthyear_button:80x36
    identity/plumfrost_datemonthyear_button_up:80x36 identity/plumfrost_datemonthyear_button_error:80x36
    identity/plumfrost_gender_button_on:26x26 identity/plumfrost_gender_button_off:26x26
    identity/error_popup_one_row:96x48 identity/error_popup_side:96x48 identity/save_online:160x120 identity/pl_help_sync:160x120
    identity/powerup_help:160x120
    ads/ads_close:48x48 ads/ads_skip:48x48 ads/ads_gotobutton:65x50 ads/ads_progressbar_timer_bg:40x24
    ads/ads_browser_back:30x30 ads/ads_browser_refresh:30x30 ads/ads_browser_backward:30x30
    ads/ads_browser_forward:30x30 ads/ads_browser_open_in_browser:30x30
    channel/close:44x44 channel/close_press:44x44 channel/share_vid_player:56x56
    agequery/agequery_background:320x300 agequery/agequery_dmy_button:80x26
    agequery/agequery_done_button:110x32 agequery/agequery_done_button_down:110x32
    agequery/agequery_close_button:18x18 agequery/agequery_radio_button_off:14x14
    agequery/agequery_radio_button_on:14x14
    socialnetwork/dialog_bg:400x250 socialnetwork/pencil:12x12
    socialnetwork/check_normal_state:40x40 socialnetwork/check_press_state:40x40
    socialnetwork/close_normal_state:32x32 socialnetwork/close_press_state:32x32)
foreach(network facebook twitter weibo)
  list(APPEND sizes socialnetwork/${network}:37x37 socialnetwork/${network}_disabled:37x37)
endforeach()
foreach(rating s 7 12 16 18)
  list(APPEND sizes channel/age_rate_${rating}:40x40)
endforeach()
foreach(i RANGE 1 6)
  list(APPEND sizes identity/dot-${i}:96x24)
endforeach()
foreach(entry ${sizes})
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 name)
  list(GET parts 1 size)
  execute_process(COMMAND ${TESSEL} image info ${ui}/${name}.png RESULT_VARIABLE result OUTPUT_VARIABLE info ERROR_VARIABLE err)
  if(NOT result EQUAL 0 OR NOT info MATCHES "size: ${size}\n")
    message(FATAL_ERROR "gen-art ui: ${name}.png is not a ${size} image: ${info}${err}")
  endif()
endforeach()

# Every image the views' code names is drawn: the login views' interface
# files and controller, the ads' overlay, web view and in-app browser, the
# channel's player.
set(named plumfrost_textbox plumfrost_textbox_left plumfrost_textbox_right plumfrost_textbox_error
    plumfrost_textbox_error_left plumfrost_textbox_error_right plumfrost_datemonthyear_button
    plumfrost_datemonthyear_button_up plumfrost_gender_button_on plumfrost_gender_button_off button_ok
    plumfrost_error_icon plumfrost_error_icon_down plumfrost_info_icon plumfrost_info_icon_down save_online
    pl_help_sync powerup_help)
foreach(i RANGE 1 6)
  list(APPEND named dot-${i})
endforeach()
list(TRANSFORM named PREPEND identity/)
file(GLOB login_sources ${SOURCE}/cloud/loginui/*.cpp)
foreach(source ${login_sources})
  file(READ ${source} text)
  string(REGEX MATCHALL "pathToImage\\(\\) \\+ \"[a-z0-9_]+\"" found "${text}")
  string(REGEX MATCHALL "FACES\\(\"[a-z0-9_]+\"\\)" faces "${text}")
  string(REGEX MATCHALL "IMAGES R\"\\([a-z0-9_]+\"" plain "${text}")
  foreach(hit ${found} ${plain})
    string(REGEX REPLACE ".*[\"(]([a-z0-9_]+)\"$" "\\1" name "${hit}")
    list(APPEND named identity/${name})
  endforeach()
  foreach(hit ${faces})
    string(REGEX REPLACE ".*\"([a-z0-9_]+)\".*" "\\1" name "${hit}")
    list(APPEND named identity/${name} identity/${name}_down)
  endforeach()
endforeach()
# Appends FOLDER/NAME to "named" for every quoted name inside each match of
# PATTERN in the sources GLOB finds.
function(names_in glob pattern folder)
  file(GLOB sources ${glob})
  foreach(source ${sources})
    file(READ ${source} text)
    string(REGEX MATCHALL "${pattern}" found "${text}")
    foreach(hit ${found})
      string(REGEX MATCHALL "\"[a-z0-9_]+\"" names "${hit}")
      foreach(name ${names})
        string(REPLACE "\"" "" name "${name}")
        list(APPEND named ${folder}/${name})
      endforeach()
    endforeach()
  endforeach()
  set(named ${named} PARENT_SCOPE)
endfunction()
names_in(${SOURCE}/cloud/ads/*.cpp "pathToImage\\(\"[a-z0-9_]+\"\\)" ads)
foreach(name back refresh backward forward open_in_browser)
  list(APPEND named ads/ads_browser_${name} ads/ads_browser_${name}_down)
endforeach()
list(APPEND named channel/close channel/close_press channel/share_vid_player)
# The age gate's images (its controller and gender row), the sharing card's
# (its view, and a button per network by the network's name in lower case),
# the channel's age-rating badges.
names_in(${SOURCE}/cloud/loginui/*.cpp "\"agequery_[a-z0-9_]+\"" agequery)
names_in(${SOURCE}/cloud/socialui/*.cpp
         "FromImage\\(\"[a-z0-9_]+\", \"[a-z0-9_]+\"|getImagePath\\(\"[a-z0-9_]+\"|imageSize\\(\"[a-z0-9_]+\"" socialnetwork)
foreach(network facebook twitter weibo)
  list(APPEND named socialnetwork/${network} socialnetwork/${network}_disabled)
endforeach()
file(READ ${SOURCE}/cloud/channel/ChannelView.cpp text)
string(REGEX MATCHALL "\"/age_rate_[a-z0-9]+\\.png\"" found "${text}")
list(LENGTH found ratings)
if(ratings LESS 5)
  message(FATAL_ERROR "gen-art ui: the channel view names only ${ratings} age-rating images: ${found}")
endif()
foreach(hit ${found})
  string(REGEX REPLACE "\"/(age_rate_[a-z0-9]+)\\.png\"" "\\1" name "${hit}")
  list(APPEND named channel/${name})
endforeach()
list(REMOVE_DUPLICATES named)
list(LENGTH named count)
if(count LESS 55)
  message(FATAL_ERROR "gen-art ui: only ${count} image names found in the views' code: ${named}")
endif()
foreach(name ${named})
  if(NOT EXISTS ${ui}/${name}.png)
    message(FATAL_ERROR "gen-art ui drew no ${name}.png, which the views' code names")
  endif()
endforeach()

# A pressed face is darker than its normal one, by a tenth at least (mean
# light over black, in thousandths).
function(lightness file out)
  execute_process(COMMAND ${CONVERT} ${file} -background black -alpha remove -colorspace Gray
                          -format "%[fx:int(mean*1000)]" info:
                  RESULT_VARIABLE result OUTPUT_VARIABLE mean ERROR_VARIABLE err)
  if(NOT result EQUAL 0 OR NOT mean MATCHES "^[0-9]+$")
    message(FATAL_ERROR "convert failed on ${file}: ${mean}${err}")
  endif()
  set(${out} ${mean} PARENT_SCOPE)
endfunction()
file(GLOB_RECURSE pressed RELATIVE ${ui} ${ui}/*_down.png ${ui}/*_press.png ${ui}/*_press_state.png)
list(LENGTH pressed count)
if(count LESS 16)
  message(FATAL_ERROR "gen-art ui drew only ${count} pressed faces")
endif()
foreach(face ${pressed})
  if(face MATCHES "_press_state\\.png$")
    string(REGEX REPLACE "_press_state\\.png$" "_normal_state.png" normal ${face})
  else()
    string(REGEX REPLACE "_(down|press)\\.png$" ".png" normal ${face})
  endif()
  lightness(${ui}/${normal} light)
  lightness(${ui}/${face} dark)
  math(EXPR dark_scaled "${dark} * 10")
  math(EXPR light_scaled "${light} * 9")
  if(NOT dark_scaled LESS light_scaled)
    message(FATAL_ERROR "${face} (${dark}) is not darker than ${normal} (${light})")
  endif()
endforeach()

# A folder that cannot be made: the reason, exit 1, nothing written.
file(WRITE ${WORK}/not-a-folder "x")
foreach(bad ${WORK}/not-a-folder ${WORK}/not-a-folder/ui)
  execute_process(COMMAND ${TESSEL} gen-art ui ${bad} RESULT_VARIABLE result ERROR_VARIABLE err OUTPUT_VARIABLE out)
  if(NOT result EQUAL 1 OR NOT err MATCHES "cannot make the folder")
    message(FATAL_ERROR "gen-art ui ${bad}: expected exit 1 and \"cannot make the folder\", got ${result}: ${out}${err}")
  endif()
endforeach()
file(READ ${WORK}/not-a-folder kept)
if(NOT kept STREQUAL "x")
  message(FATAL_ERROR "gen-art ui wrote over the file in its way")
endif()
execute_process(COMMAND ${TESSEL} gen-art ui RESULT_VARIABLE result ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT result EQUAL 2 OR NOT err MATCHES "ui wants OUTDIR")
  message(FATAL_ERROR "gen-art ui without a folder: expected exit 2 and the usage, got ${result}: ${err}")
endif()
file(REMOVE_RECURSE ${WORK})
