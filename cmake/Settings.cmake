# Settings of the build: keys, credentials and addresses. Development
# defaults live here and only here; override any of them with -D on the
# cmake command line. They reach the code through the generated header
# "engine/Settings.h" and are never logged.
set(TESSEL_VERSION_STRING "${PROJECT_VERSION}" CACHE STRING "Version reported by the tools")

# A 32-byte AES key given as 64 hex digits.
function(tessel_key_setting name default doc)
  set(${name} "${default}" CACHE STRING "${doc}, 64 hex digits")
  string(LENGTH "${${name}}" length)
  if(NOT "${${name}}" MATCHES "^[0-9A-Fa-f]+$" OR NOT length EQUAL 64)
    message(FATAL_ERROR "${name} must be 64 hex digits")
  endif()
endfunction()

# The game reads its packed scripts and data with this key; `tessel pack`
# writes them with it.
tessel_key_setting(TESSEL_DATA_FILE_KEY "D03D31EB8CC8D012C1EAE05E6FBDC59C28DEAC314F609C37C3F6D0FCA21C51FF"
                   "AES-256 key of the encrypted data files")
tessel_key_setting(TESSEL_REGISTRY_KEY "5A1C93E07B24D86F0E4B7A35C2918DF6A37E05B9C4D2168F7B0A3E59D1C6482E"
                   "AES-256 key of the settings registry file")

# Device identifiers are keyed hashes of the hardware address, so the address
# cannot be recovered from them by trying every value.
tessel_key_setting(TESSEL_DEVICE_ID_KEY "9C41E2B7053FD86A1E7C24B95AD0F3681B57E29C4A06D3F8E5B1273C9D48A06E"
                   "HMAC key of the device identifiers")
# The app store the rater and the store launcher open (hosts of its pages,
# the web host whose addresses carry an app's id, a six-character affiliate token).
set(TESSEL_STORE_HOST "apps.tessel.app" CACHE STRING "Host of the store's app pages")
set(TESSEL_STORE_LEGACY_HOST "legacy.tessel.app" CACHE STRING "Host of the store's pages for old systems")
set(TESSEL_STORE_WEB_HOST "store.tessel.app" CACHE STRING "Web host of the store's app addresses")
set(TESSEL_STORE_AFFILIATE_TOKEN "tsl001" CACHE STRING "Affiliate token added to store links")

configure_file(${CMAKE_SOURCE_DIR}/cmake/Settings.h.in
               ${CMAKE_BINARY_DIR}/generated/engine/Settings.h @ONLY)
