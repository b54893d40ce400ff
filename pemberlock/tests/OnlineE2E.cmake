# The game online, end to end, against a local cloud (tools/with-local-cloud
# runs this script beside a fresh one, its address in LOCAL_CLOUD_URL):
# level 1 with the scripted touches of level1-online.input on a first
# machine: every service comes up, a guest account logs in, the device
# registers for push, the remote configuration comes from the cloud, the
# server time is read, a rewarded video gives a hint, the level's score is
# saved locally and to the cloud and posted to Game Center, analytics events
# reach the collector, coins are bought in the store (the purchase's voucher
# credited and consumed), the code is redeemed, the channel shows its front
# page from the cloud and a tap on the page's close control closes it, no service event goes unhandled; the cloud's journal shows the requests in
# their causal order. Then a second machine (a fresh app-data folder with
# the first one's persistent guest id) logs in to the same guest account and
# restores the score and the coins from the cloud; it buys coins on a full
# disk (kept in the wallet, not consumed) and at its next start credits
# them and only then consumes their voucher. The runs wait on what the game logs
# (the input files' "wait" steps), not on fixed frames, and end themselves
# ("exit"); --frames only bounds them.
# Last, the first machine's guest registers an e-mail account and a third
# machine signs in to it and gets the scores and the coins back; a fourth
# machine's guest buys coins and signs in to it: the account's coins show.
#   -DGAME=... -DTESSEL=... -DGAME_CENTER=... -DINPUT=... -DREGISTER_INPUT=... -DSIGNIN_INPUT=... -DWORK=...
include(${CMAKE_CURRENT_LIST_DIR}/E2ESupport.cmake)
file(REMOVE_RECURSE ${WORK})
set(url "$ENV{LOCAL_CLOUD_URL}")
if(NOT url MATCHES "^http://127\\.0\\.0\\.1:[0-9]+$")
  message(FATAL_ERROR "no local cloud (LOCAL_CLOUD_URL is \"${url}\")")
endif()

# The cloud needs no set-up (it starts ready); the app-data folder gets the
# local Game Center, as tools/play gives it.
function(setup appdata)
  file(MAKE_DIRECTORY ${appdata})
  file(COPY_FILE ${GAME_CENTER} ${appdata}/GameCenter.json)
endfunction()

# The body of a GET on the cloud, into out (with the cloud's development
# secret, which its development routes need).
function(cloud_get path out)
  execute_process(COMMAND ${TESSEL} fetch --secret-file $ENV{LOCAL_CLOUD_SECRET_FILE} --body ${url}${path}
                  RESULT_VARIABLE result OUTPUT_VARIABLE body
                  ERROR_VARIABLE err)
  if(NOT result EQUAL 0 OR NOT err MATCHES "(^|\n)200 ")
    message(FATAL_ERROR "GET ${path} failed: ${err}")
  endif()
  set(${out} "${body}" PARENT_SCOPE)
endfunction()

# The sequence numbers of the journal's requests METHOD PATH (a regular
# expression over the whole path) under prefix, answered 200 (or a status
# matching STATUS), in order.
function(journal_seqs prefix method path out)
  set(statuses "200")
  if(ARGN)
    list(GET ARGN 0 statuses)
  endif()
  cloud_get("/dev/journal?prefix=${prefix}" journal)
  string(JSON count LENGTH "${journal}")
  set(seqs "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON m GET "${journal}" ${i} method)
      string(JSON p GET "${journal}" ${i} path)
      string(JSON s GET "${journal}" ${i} status)
      if(m STREQUAL method AND p MATCHES "^${path}$" AND s MATCHES "^(${statuses})$")
        string(JSON seq GET "${journal}" ${i} seq)
        list(APPEND seqs ${seq})
      endif()
    endforeach()
  endif()
  if(NOT seqs)
    message(FATAL_ERROR "the cloud took no ${method} ${path}")
  endif()
  set(${out} ${seqs} PARENT_SCOPE)
endfunction()

function(before a a_what b b_what)
  if(NOT a LESS b)
    message(FATAL_ERROR "${a_what} (request ${a}) came after ${b_what} (request ${b})")
  endif()
endfunction()

# --- the first machine ------------------------------------------------------
set(first_appdata ${WORK}/appdata-1)
setup(${first_appdata})
play(first 30000 ${first_appdata} --cloud ${url} --input ${INPUT})
set(first "${log}")
foreach(service identityLevel2 push ads collector assets)
  expect("${first}" "game: service ${service} available" "the service ${service} did not come up")
endforeach()
string(REGEX MATCH "game: guest login ([0-9A-Za-z_:-]+)" login "${first}")
set(account "${CMAKE_MATCH_1}")
if(NOT login OR account STREQUAL "")
  message(FATAL_ERROR "no guest login with an account id:\n${first}")
endif()
expect("${first}" "game: no cloud copy yet" "the first machine found a cloud copy on a fresh cloud")
expect("${first}" "game: remote configuration loaded: hints per level 2"
       "the cloud's remote configuration (two hints a level) was not loaded")
expect("${first}" "game: server time 20[0-9][0-9]-[01][0-9]-[0-3][0-9]" "the server time was not read")
expect("${first}" "game: ad hint_video ready" "the hint video did not load")
expect("${first}" "game: hint video shown" "the hint video was not shown")
expect("${first}" "game: reward hint_video COMPLETED" "the hint video gave no reward")
string(REGEX MATCH "saved highscores level1 = ([0-9]+)" saved "${first}")
set(score "${CMAKE_MATCH_1}")
if(NOT saved OR score LESS_EQUAL 0)
  message(FATAL_ERROR "no score above 0 was saved:\n${first}")
endif()
expect("${first}" "saved highscores level1 = ${score}.*game: saved to the cloud"
       "the level's score was not saved to the cloud after the level")
expect("${first}" "game: game center player Player" "Game Center did not sign the player in")
expect("${first}" "game: game center total ${score}" "the total score was not posted to Game Center")
expect("${first}" "game: store provider " "the store found no payment provider")
expect("${first}" "game: store opened" "the store screen did not open")
expect("${first}" "game: purchase coins100 status 0" "the coins were not bought")
expect("${first}" "game: voucher credited 100 coins, now 100" "the purchase's voucher was not credited")
expect("${first}" "game: code redeemed" "the code was not redeemed")
expect("${first}" "game: voucher credited 100 coins, now 200" "the code's voucher was not credited")
expect("${first}" "game: channel opening" "the channel entry did not open the channel")
expect("${first}" "game: channel shown.*game: channel closed"
       "the channel's front page did not show, or a tap on its close control did not close it")
# A first start on a fresh machine and a fresh cloud warns about nothing.
expect_not("${first}" "\\[(WARNING|ERROR)\\]" "the first start logged a warning or an error")
# Every address the game asked for is on this machine.
expect_not("${first}" "resolve host" "the game asked for a host that is not the local cloud")
expect_not("${first}" "no handler for" "a service event reached no handler of the scripts")
expect_not("${first}" "attempt to call|attempt to index|LuaException" "a script failed")

# The cloud's journal: each request after the one it needs.
journal_seqs(/session/ POST "/session/1/apps/[^/]+/sessions" sessions)
list(GET sessions 0 session)
journal_seqs(/push/ POST "/push/1.0/register" pushes)
list(GET pushes 0 push)
before(${session} "the guest login" ${push} "the push registration")
# A fresh cloud has no copy yet: 404.
journal_seqs(/storage/ GET "/storage/1.0/state" loads "200|404")
list(GET loads 0 load)
before(${session} "the guest login" ${load} "the cloud copy's load")
journal_seqs(/storage/ POST "/storage/1.0/state" stores)
list(LENGTH stores store_count)
if(store_count LESS 2)
  message(FATAL_ERROR "the cloud took ${store_count} saves, not the first copy and the level's")
endif()
list(GET stores -1 store)
before(${load} "the cloud copy's load" ${store} "the level's save")
journal_seqs(/assets/ GET "/assets/2.0/asset" listings)
list(GET listings 0 listing)
before(${session} "the guest login" ${listing} "the remote configuration's listing")
journal_seqs(/cdn/ GET "/cdn/remote_configuration_server.zip" configs)
list(GET configs 0 config)
before(${listing} "the remote configuration's listing" ${config} "its download")
journal_seqs(/ads/ POST "/ads/1.0/ad" ad_requests)
list(GET ad_requests 0 ad_request)
before(${session} "the guest login" ${ad_request} "the hint video's request")
journal_seqs(/ads/ POST "/ads/1.0/track/video" video_tracks)
list(GET video_tracks -1 video_track)
before(${ad_request} "the hint video's request" ${video_track} "its tracking")
# The store: the purchase, then its voucher consumed; the code, then its voucher consumed.
journal_seqs(/wallet/ POST "/wallet/3.0/paymentBroker/purchase" purchases)
list(GET purchases 0 purchase)
before(${session} "the guest login" ${purchase} "the purchase")
journal_seqs(/wallet/ POST "/wallet/3.0/consume" consumes)
list(LENGTH consumes consume_count)
if(NOT consume_count EQUAL 2)
  message(FATAL_ERROR "the cloud consumed ${consume_count} vouchers, not the purchase's and the code's")
endif()
list(GET consumes 0 first_consume)
list(GET consumes 1 second_consume)
before(${purchase} "the purchase" ${first_consume} "its voucher's consume")
journal_seqs(/codes/ POST "/codes/1.0/redeem" redeems)
list(GET redeems 0 redeem)
before(${first_consume} "the purchase's voucher consumed" ${redeem} "the code")
before(${redeem} "the code" ${second_consume} "its voucher's consume")
journal_seqs(/channelfront/ GET "/channelfront/1.2/cinemaPanel" fronts)
list(GET fronts 0 front)
before(${session} "the guest login" ${front} "the channel's front page")
journal_seqs(/collector/ POST "/collector/1.0/events" uploads)
list(GET uploads 0 upload)
before(${session} "the guest login" ${upload} "the first analytics upload")
cloud_get(/collector/dev/logs collected)
foreach(event GAME_STARTED LOGIN LEVEL_STARTED)
  if(NOT collected MATCHES "${event}")
    message(FATAL_ERROR "the collector has no event ${event}")
  endif()
endforeach()

# --- the second machine -------------------------------------------------------
# Its own app-data folder; the persistent guest id carried over from the
# first is what finds the same guest account.
set(second_appdata ${WORK}/appdata-2)
setup(${second_appdata})
execute_process(COMMAND ${TESSEL} registry --appdata ${first_appdata} get id/accountUUID
                RESULT_VARIABLE result OUTPUT_VARIABLE guest_id ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0 OR guest_id STREQUAL "")
  message(FATAL_ERROR "the first machine has no persistent guest id: ${err}")
endif()
execute_process(COMMAND ${TESSEL} registry --appdata ${second_appdata} set id/accountUUID ${guest_id}
                RESULT_VARIABLE result ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the persistent guest id could not be set: ${err}")
endif()
file(WRITE ${WORK}/second.input "# The login, the score restored from the cloud, the end.\n"
           "1 wait 3600 game: guest login\n1 wait 3600 game: cloud restored level1\n2 exit\n")
play(second 30000 ${second_appdata} --cloud ${url} --input ${WORK}/second.input)
expect("${log}" "game: guest login ${account}\n" "the second machine did not reach the same guest account")
expect("${log}" "game: cloud restored level1 = ${score} stars [1-3]" "the second machine did not restore the score")
# The coins of the first machine's two vouchers, consumed there, come with the cloud's copy.
expect("${log}" "game: cloud restored 2 vouchers, 200 coins, now 200"
       "the second machine did not take the account's coins from the cloud")
expect_not("${log}" "no handler for" "a service event reached no handler of the scripts")
saved(${second_appdata}/highscores.lua table)
if(NOT table MATCHES "score = ${score}[\n,]")
  message(FATAL_ERROR "the restored score is not in the second machine's highscores.lua:\n${table}")
endif()
saved(${second_appdata}/settings.lua table)
if(NOT table MATCHES "coins = 200[\n,]")
  message(FATAL_ERROR "the second machine's settings.lua has not the account's 200 coins:\n${table}")
endif()

# --- a purchase on a full disk ---------------------------------------------------
# The second machine buys coins while nothing can be written: the coins are
# not saved, so the voucher is kept in the wallet (not consumed); the next
# start, with room again, credits it and only then consumes it.
file(WRITE ${WORK}/full.input "# From the menu to the store, buy, the save fails, the end.\n"
           "1 wait 3600 game: guest login\n30 down 338 512\n32 up 338 512\n33 wait 3600 game: store provider\n"
           "40 down 428 396\n42 up 428 396\n43 wait 3600 game: coins not saved\n50 exit\n")
play(full 30000 ${second_appdata} LIMITED --cloud ${url} --input ${WORK}/full.input)
expect("${log}" "game: purchase coins100 status 0" "the coins were not bought on the full disk")
expect("${log}" "game: coins not saved: 1 vouchers kept until they are" "the failed save of the coins was not told")
expect_not("${log}" "voucher credited" "a voucher was taken as credited though its coins were not saved")
journal_seqs(/wallet/ POST "/wallet/3.0/consume" consumes)
list(LENGTH consumes consume_count)
if(NOT consume_count EQUAL 2)
  message(FATAL_ERROR "a voucher was consumed though its coins were not saved (${consume_count} consumes)")
endif()
file(WRITE ${WORK}/room.input "# The kept voucher credited and consumed, the end.\n"
           "1 wait 3600 game: voucher credited 100 coins, now 300\n1 wait 3600 game: vouchers consumed\n2 exit\n")
play(room 30000 ${second_appdata} --cloud ${url} --input ${WORK}/room.input)
# Its recovery entry never reached the full disk: nothing tells it again.
expect_not("${log}" "game: purchase coins100 status" "the purchase made on the full disk was told again")
journal_seqs(/wallet/ POST "/wallet/3.0/consume" consumes)
list(LENGTH consumes consume_count)
if(NOT consume_count EQUAL 3)
  message(FATAL_ERROR "the kept voucher was not consumed once its coins were saved (${consume_count} consumes)")
endif()
saved(${second_appdata}/settings.lua table)
if(NOT table MATCHES "coins = 300[\n,]")
  message(FATAL_ERROR "the kept voucher's coins are not in settings.lua:\n${table}")
endif()
# --- an e-mail account -------------------------------------------------------------
# The first machine's guest registers (its date wheels, e-mail and password:
# account-register.input); the account keeps its id and so its cloud copy.
# A third machine, with nothing copied from the others, signs in with that
# e-mail (account-signin.input) and gets the scores and the coins back.
play(register 30000 ${first_appdata} --cloud ${url} --input ${REGISTER_INPUT})
expect("${log}" "game: account screens: upgrade\n" "the registration did not open")
expect("${log}" "game: account login ${account}\n.*game: account screens: upgrade done, signed in"
       "the guest's registration did not sign in to the same account")
journal_seqs(/identity/ POST "/identity/3.0/guest/upgrade" upgrades)
set(third_appdata ${WORK}/appdata-3)
setup(${third_appdata})
play(third 30000 ${third_appdata} --cloud ${url} --input ${SIGNIN_INPUT})
expect("${log}" "game: account login ${account}\n" "the e-mail sign-in did not reach the registered account")
expect("${log}" "game: cloud restored level1 = ${score} stars [1-3]" "the third machine did not restore the score")
expect("${log}" "game: cloud restored [0-9]+ vouchers, 300 coins, now 300"
       "the third machine did not take the account's coins from the cloud")
saved(${third_appdata}/settings.lua table)
if(NOT table MATCHES "coins = 300[\n,]")
  message(FATAL_ERROR "the third machine's settings.lua has not the account's 300 coins:\n${table}")
endif()
# --- an account switch ---------------------------------------------------------------
# A fourth machine's guest buys coins, then the player signs in to the
# e-mail account: the guest's coins stay the guest's, the account's show.
set(fourth_appdata ${WORK}/appdata-4)
setup(${fourth_appdata})
file(WRITE ${WORK}/guest-buys.input "# From the menu to the store, buy, the end.\n"
           "1 wait 3600 game: guest login\n30 down 338 512\n32 up 338 512\n33 wait 3600 game: store provider\n"
           "40 down 428 396\n42 up 428 396\n43 wait 3600 game: voucher credited 100 coins, now 100\n"
           "44 wait 3600 game: vouchers consumed\n50 exit\n")
play(guest_buys 30000 ${fourth_appdata} --cloud ${url} --input ${WORK}/guest-buys.input)
play(switch 30000 ${fourth_appdata} --cloud ${url} --input ${SIGNIN_INPUT})
expect("${log}" "game: account login ${account}\n" "the fourth machine's sign-in did not reach the e-mail account")
expect("${log}" "game: coins of account ${account}: 0\n" "the guest's coins went with the sign-in")
expect("${log}" "game: cloud restored [0-9]+ vouchers, 300 coins, now 300"
       "the fourth machine did not show the account's coins after the sign-in")
saved(${fourth_appdata}/settings.lua table)
if(NOT table MATCHES "coins = 300[\n,]")
  message(FATAL_ERROR "the fourth machine's settings.lua has not the account's 300 coins:\n${table}")
endif()
file(REMOVE_RECURSE ${WORK})
