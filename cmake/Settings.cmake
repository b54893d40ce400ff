# Settings of the build: keys, credentials and addresses. Development
# defaults live here and only here; override any of them with -D on the
# cmake command line. They reach the code through the generated header
# "engine/Settings.h" and are never logged.
set(TESSEL_VERSION_STRING "${PROJECT_VERSION}" CACHE STRING "Version reported by the tools")

# Key of the encrypted data files (AES-256, 64 hex digits): the game reads its
# packed scripts and data with it and `tessel pack` writes them with it.
set(TESSEL_DATA_FILE_KEY "D03D31EB8CC8D012C1EAE05E6FBDC59C28DEAC314F609C37C3F6D0FCA21C51FF"
    CACHE STRING "AES-256 key of the encrypted data files, 64 hex digits")
if(NOT TESSEL_DATA_FILE_KEY MATCHES "^[0-9A-Fa-f]+$")
  message(FATAL_ERROR "TESSEL_DATA_FILE_KEY must be 64 hex digits")
endif()
string(LENGTH "${TESSEL_DATA_FILE_KEY}" _tessel_key_length)
if(NOT _tessel_key_length EQUAL 64)
  message(FATAL_ERROR "TESSEL_DATA_FILE_KEY must be 64 hex digits")
endif()

# Key of the settings registry file "tessel.registry" (AES-256, 64 hex digits).
# Files written with one key cannot be read with another.
set(TESSEL_REGISTRY_KEY "5A1C93E07B24D86F0E4B7A35C2918DF6A37E05B9C4D2168F7B0A3E59D1C6482E"
    CACHE STRING "AES-256 key of the settings registry file, 64 hex digits")
string(LENGTH "${TESSEL_REGISTRY_KEY}" _tessel_registry_key_length)
if(NOT TESSEL_REGISTRY_KEY MATCHES "^[0-9A-Fa-f]+$" OR NOT _tessel_registry_key_length EQUAL 64)
  message(FATAL_ERROR "TESSEL_REGISTRY_KEY must be 64 hex digits")
endif()

configure_file(${CMAKE_SOURCE_DIR}/cmake/Settings.h.in
               ${CMAKE_BINARY_DIR}/generated/engine/Settings.h @ONLY)
