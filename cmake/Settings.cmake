# Settings of the build: keys, credentials and addresses. Development
# defaults live here and only here; override any of them with -D on the
# cmake command line. They reach the code through the generated header
# "engine/Settings.h" and are never logged.
set(TESSEL_VERSION_STRING "${PROJECT_VERSION}" CACHE STRING "Version reported by the tools")

configure_file(${CMAKE_SOURCE_DIR}/cmake/Settings.h.in
               ${CMAKE_BINARY_DIR}/generated/engine/Settings.h @ONLY)
