# tools/with-local-cloud: the command runs with the cloud's address (in its
# arguments and in LOCAL_CLOUD_URL), its exit status is the run's, and the
# cloud is stopped so that it saves its state also when the command fails:
# a second run over the same state folder finds what the first put there.
# An upload needs the cloud's development secret (LOCAL_CLOUD_SECRET_FILE).
#   -DRUNNER=... -DCLOUD=... -DTESSEL=... -DWORK=...
file(REMOVE_RECURSE ${WORK})
set(state ${WORK}/state)
execute_process(COMMAND ${RUNNER} ${CLOUD} ${state} sh -c
                        "echo \"$1\" > \"$2\" && \"$3\" fetch --post planted \"$LOCAL_CLOUD_URL/cdn/planted.txt\" | grep -q '^403' && \"$3\" fetch --secret-file \"$LOCAL_CLOUD_SECRET_FILE\" --post kept \"$LOCAL_CLOUD_URL/cdn/kept.txt\" && exit 3"
                        sh @CLOUD_URL@ ${WORK}/url.txt ${TESSEL}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 3)
  message(FATAL_ERROR "the run exited with ${result}, not the command's 3:\n${out}${err}")
endif()
file(READ ${WORK}/url.txt url)
if(NOT url MATCHES "^http://127\\.0\\.0\\.1:[0-9]+\n$")
  message(FATAL_ERROR "the command was not given the cloud's address: \"${url}\"")
endif()
if(NOT EXISTS ${state}/requests.log)
  message(FATAL_ERROR "no request log in the state folder")
endif()
file(READ ${state}/requests.log requests)
if(NOT requests MATCHES "POST /cdn/kept.txt")
  message(FATAL_ERROR "the request log lacks the upload:\n${requests}")
endif()
# The second run: the file is still there (the first cloud saved its state).
execute_process(COMMAND ${RUNNER} ${CLOUD} ${state} sh -c "\"$1\" fetch --body \"$LOCAL_CLOUD_URL/cdn/kept.txt\""
                        sh ${TESSEL}
                RESULT_VARIABLE result OUTPUT_VARIABLE body ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT body STREQUAL "kept" OR NOT err MATCHES "(^|\n)200 ")
  message(FATAL_ERROR "the second cloud did not keep the first one's file (${result}): ${body}\n${err}")
endif()
file(REMOVE_RECURSE ${WORK})
