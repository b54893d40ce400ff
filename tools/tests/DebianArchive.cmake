# tools/debian-archive on apt folders made here: it finds the main archive of
# the suite in one-line and deb822 sources, mirrors and offline caches
# included, skips other suites, disabled and source-only entries, and fails
# when nothing matches.
#   -DSCRIPT=tools/debian-archive -DWORK=...
file(REMOVE_RECURSE ${WORK})

# case NAME: the files (path=text pairs, ";" separated) give URI and KEY.
function(check name expected_uri expected_key)
  set(dir ${WORK}/${name})
  file(MAKE_DIRECTORY ${dir}/sources.list.d)
  foreach(pair ${ARGN})
    string(FIND "${pair}" "=" at)
    string(SUBSTRING "${pair}" 0 ${at} path)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${pair}" ${at} -1 text)
    file(WRITE ${dir}/${path} "${text}")
  endforeach()
  execute_process(COMMAND ${SCRIPT} bookworm ${dir} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected_uri STREQUAL "")
    if(result EQUAL 0 OR NOT out STREQUAL "")
      message(FATAL_ERROR "${name}: expected no archive, got ${result}: ${out}${err}")
    endif()
    return()
  endif()
  if(NOT result EQUAL 0 OR NOT out STREQUAL "${expected_uri}\n${expected_key}\n")
    message(FATAL_ERROR "${name}: expected \"${expected_uri}\" and \"${expected_key}\", got ${result}:\n${out}${err}")
  endif()
endfunction()

check(one-line-mirror "http://mirror.example/debian" "/keys/mirror.gpg"
  "sources.list=# deb http://commented.example/debian bookworm main
deb http://security.example/debian-security bookworm-security main
deb-src http://src.example/debian bookworm main
deb [arch=amd64 signed-by=/keys/mirror.gpg] http://mirror.example/debian bookworm main contrib
deb http://later.example/debian bookworm main
")
check(deb822-cache "http://localhost:3142/debian" "/usr/share/keyrings/cache.gpg"
  "sources.list.d/debian.sources=Types: deb
URIs: http://deb.example/debian-security
Suites: bookworm-security
Components: main

Types: deb-src deb
URIs: http://localhost:3142/debian http://fallback.example/debian
Suites: bookworm bookworm-updates
Components: contrib main
Signed-By: /usr/share/keyrings/cache.gpg
")
check(deb822-disabled-and-inline-key "https://inline.example/debian" ""
  "sources.list.d/a.sources=Types: deb
URIs: http://disabled.example/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb
URIs: https://inline.example/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBF...
 -----END PGP PUBLIC KEY BLOCK-----
")
check(offline-list-after-other-suites "file:/srv/apt-cache" ""
  "sources.list=deb http://trixie.example/debian trixie main
"
  "sources.list.d/cache.list=deb file:/srv/apt-cache bookworm main
")
check(main-list-first "http://first.example/debian" ""
  "sources.list=deb http://first.example/debian bookworm main
"
  "sources.list.d/0.sources=Types: deb
URIs: http://second.example/debian
Suites: bookworm
Components: main
")
check(no-main-component "" ""
  "sources.list=deb http://contrib.example/debian bookworm contrib non-free
"
  "sources.list.d/other.sources=Types: deb
URIs: http://other.example/debian
Suites: trixie
Components: main
")
file(REMOVE_RECURSE ${WORK})
