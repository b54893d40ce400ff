# duktape 2.7.0 from Debian's source package, built with its execution
# timeout check on (DUK_USE_EXEC_TIMEOUT_CHECK, with the interrupt counter it
# needs), so that the web view's headless page can stop a script that runs
# past its time budget. Debian's binary package is built without it.
#
# tools/install-deps fetches the source package (apt-get source) into
# TESSEL_DUKTAPE_SOURCE_DIR; configuring unpacks the original tarball into
# the build tree, checks its SHA-256 and applies
# cmake/duktape/exec-timeout.patch to the shipped configuration header
# (cmake/DebianSource.cmake); the library `duktape_page` is linked
# statically. The embedder defines tessel_duk_exec_timeout_check, which the
# interpreter calls with its heap's user data. Nothing is downloaded here.
set(TESSEL_DUKTAPE_SOURCE_DIR "/usr/local/src/duktape" CACHE PATH
    "Folder holding Debian's duktape source package (duktape_2.7.0.orig.tar.xz); tools/install-deps puts it there")

tessel_debian_source(duktape TITLE duktape FOLDER_SETTING TESSEL_DUKTAPE_SOURCE_DIR
                     PATCH "${CMAKE_SOURCE_DIR}/cmake/duktape/exec-timeout.patch" OUT duktape_src)

add_library(duktape_page STATIC "${duktape_src}/src/duktape.c")
target_include_directories(duktape_page SYSTEM PUBLIC "${duktape_src}/src")
set_target_properties(duktape_page PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON)
# Third-party code: its own warnings are not ours to fix (CI turns ours into errors).
target_compile_options(duktape_page PRIVATE -w)
target_link_libraries(duktape_page PRIVATE m)
