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

# A setting of fixed length in characters (a text that is not a key).
function(tessel_text_setting name default length doc)
  set(${name} "${default}" CACHE STRING "${doc}, ${length} characters")
  string(LENGTH "${${name}}" actual)
  if(NOT actual EQUAL ${length} OR NOT "${${name}}" MATCHES "^[A-Za-z0-9._~+=-]+$")
    message(FATAL_ERROR "${name} must be ${length} characters of A-Z a-z 0-9 . _ ~ + = -")
  endif()
endfunction()

# The game's saved tables (app-data *.lua files) are encrypted with this key;
# `tessel datapack save` writes fixtures with it.
tessel_key_setting(TESSEL_SAVE_DATA_KEY "7B3E91C05AD2486F1C0E5B97A43D2F68E1549C0B7D36A2F85E0C4B91D7263AF4"
                   "AES-256 key of the game's saved tables")
# The analytics back end's application key and the cloud client's secret.
tessel_text_setting(TESSEL_ANALYTICS_KEY "DEVANALYTICSKEY00000" 20 "Analytics application key")
tessel_text_setting(TESSEL_CLOUD_CLIENT_SECRET "dev-client-secret01" 19 "Cloud client secret")
# How many SHA-1 rounds turn the client secret and a salt into the key of the
# client signature; the identity service uses the same count.
set(TESSEL_CLOUD_SIGNATURE_ROUNDS "7" CACHE STRING "SHA-1 rounds of the cloud client signature's key")
if(NOT TESSEL_CLOUD_SIGNATURE_ROUNDS MATCHES "^[1-9][0-9]?$")
  message(FATAL_ERROR "TESSEL_CLOUD_SIGNATURE_ROUNDS must be a whole number from 1 to 99")
endif()
# The OAuth consumer credentials the Twitter and the system Weibo services
# sign their requests with (letters and digits).
tessel_text_setting(TESSEL_TWITTER_CONSUMER_KEY "DevTwitterConsumerKey" 21 "Twitter OAuth consumer key")
tessel_text_setting(TESSEL_TWITTER_CONSUMER_SECRET "DevTwitterConsumerSecret000000000000000000" 42 "Twitter OAuth consumer secret")
tessel_text_setting(TESSEL_WEIBO_CONSUMER_KEY "2000000001" 10 "Weibo OAuth consumer key")
tessel_text_setting(TESSEL_WEIBO_CONSUMER_SECRET "DevWeiboConsumerSecret0000000000" 32 "Weibo OAuth consumer secret")
# The cloud client's local-storage files are AES-256 encrypted with these 32
# bytes, given as 32 letters and digits; files written under one key cannot
# be read under another.
tessel_text_setting(TESSEL_LOCAL_STORAGE_KEY "Lq7Vw2Zr9Kd4Xn8Bt3Hm6Fs1Jc5Pg0Ya" 32 "AES-256 key of the cloud's local storage")
if(NOT TESSEL_LOCAL_STORAGE_KEY MATCHES "^[A-Za-z0-9]+$")
  message(FATAL_ERROR "TESSEL_LOCAL_STORAGE_KEY must be 32 letters or digits")
endif()
# The "meta"/"app" value that marks a JSON sheet in the texture packer's
# array layout; set it to what your exporter writes there.
set(TESSEL_ARRAY_SHEET_APP "tessel:array-sheet" CACHE STRING "App value of array-layout JSON sheets")
# The store identifier the rating prompt opens.
set(TESSEL_APP_STORE_ID "000000000" CACHE STRING "Store identifier of the game")
if(NOT TESSEL_APP_STORE_ID MATCHES "^[0-9A-Za-z._-]+$")
  message(FATAL_ERROR "TESSEL_APP_STORE_ID must be letters, digits, dots, dashes or underscores")
endif()

# The game reads its packed scripts and data with this key; `tessel pack`
# writes them with it.
tessel_key_setting(TESSEL_DATA_FILE_KEY "D03D31EB8CC8D012C1EAE05E6FBDC59C28DEAC314F609C37C3F6D0FCA21C51FF"
                   "AES-256 key of the encrypted data files")
tessel_key_setting(TESSEL_REGISTRY_KEY "5A1C93E07B24D86F0E4B7A35C2918DF6A37E05B9C4D2168F7B0A3E59D1C6482E"
                   "AES-256 key of the settings registry file")

# Where the standard picture of a social network's user is: the root address,
# then the user's id, then the network's own suffix.
set(TESSEL_FACEBOOK_PICTURE_ROOT "https://graph.facebook.com/" CACHE STRING "Root of Facebook user pictures")
set(TESSEL_WEIBO_PICTURE_ROOT "https://tp1.sinaimg.cn/" CACHE STRING "Root of Sina Weibo user pictures")
foreach(root TESSEL_FACEBOOK_PICTURE_ROOT TESSEL_WEIBO_PICTURE_ROOT)
  if(NOT "${${root}}" MATCHES "^https?://[A-Za-z0-9.:-]+/([A-Za-z0-9._~/-]*/)?$")
    message(FATAL_ERROR "${root} must be an http(s) address ending in /")
  endif()
endforeach()

# The app store the rater and the store launcher open (hosts of its pages,
# the web host whose addresses carry an app's id, a six-character affiliate token).
set(TESSEL_STORE_HOST "apps.tessel.app" CACHE STRING "Host of the store's app pages")
set(TESSEL_STORE_LEGACY_HOST "legacy.tessel.app" CACHE STRING "Host of the store's pages for old systems")
set(TESSEL_STORE_WEB_HOST "store.tessel.app" CACHE STRING "Web host of the store's app addresses")
set(TESSEL_STORE_AFFILIATE_TOKEN "tsl001" CACHE STRING "Affiliate token added to store links")
# The URL schemes of other programs the launcher may open and probe
# ("name://open", "name-variant://open"), separated by ";". Besides these it
# opens only http, https, mailto and the store's links.
set(TESSEL_PROGRAM_SCHEMES "" CACHE STRING "Schemes of the programs the launcher may open, separated by ;")
foreach(scheme IN LISTS TESSEL_PROGRAM_SCHEMES)
  if(NOT scheme MATCHES "^[A-Za-z][A-Za-z0-9+.-]*$")
    message(FATAL_ERROR "TESSEL_PROGRAM_SCHEMES: \"${scheme}\" is not a URL scheme name")
  endif()
endforeach()
string(REPLACE ";" "," TESSEL_PROGRAM_SCHEMES_TEXT "${TESSEL_PROGRAM_SCHEMES}")

# The section of the settings registry that holds the payment queue's
# recovery record (a reverse-domain name of the game's maker).
set(TESSEL_PAYMENT_SECTION_KEY "app.tessel.payment" CACHE STRING "Registry section of the payment recovery record")
if(NOT TESSEL_PAYMENT_SECTION_KEY MATCHES "^[A-Za-z0-9._-]+$")
  message(FATAL_ERROR "TESSEL_PAYMENT_SECTION_KEY must be letters, digits, dots, dashes or underscores")
endif()
# The video channel's hosts: the cloud host of the channel service (its
# built-in addresses are https://HOST/channel/1.2/ and the like) and the
# channel's web site (the default redirect and a video link's host).
set(TESSEL_CHANNEL_CLOUD_HOST "channel.tessel.app" CACHE STRING "Host of the channel service")
set(TESSEL_CHANNEL_WEB_HOST "videos.tessel.app" CACHE STRING "Host of the channel's web site")
foreach(host TESSEL_CHANNEL_CLOUD_HOST TESSEL_CHANNEL_WEB_HOST)
  if(NOT "${${host}}" MATCHES "^[A-Za-z0-9.-]+$")
    message(FATAL_ERROR "${host} must be a host name")
  endif()
endforeach()
# The game's bundle identifier, as the ads describe the device with it.
set(TESSEL_BUNDLE_IDENTIFIER "app.tessel.pemberlock" CACHE STRING "Bundle identifier of the game")
if(NOT TESSEL_BUNDLE_IDENTIFIER MATCHES "^[A-Za-z0-9.-]+$")
  message(FATAL_ERROR "TESSEL_BUNDLE_IDENTIFIER must be letters, digits, dots or dashes")
endif()
# The cloud the game talks to; empty plays offline (every online service
# says it is not available). The game's --cloud URL and TESSEL_CLOUD_URL
# override it.
set(TESSEL_GAME_CLOUD_URL "" CACHE STRING "Cloud address of the game (empty: offline)")
if(NOT TESSEL_GAME_CLOUD_URL STREQUAL "" AND NOT TESSEL_GAME_CLOUD_URL MATCHES "^https?://[A-Za-z0-9.:\\[\\]-]+(/[A-Za-z0-9._~/-]*)?$")
  message(FATAL_ERROR "TESSEL_GAME_CLOUD_URL must be empty or an http(s) address")
endif()

# The section of the settings registry that holds the wallet's pending
# consumes (a reverse-domain name of the game's maker, not the payment's).
set(TESSEL_WALLET_SECTION_KEY "app.tessel.wallet" CACHE STRING "Registry section of the wallet's pending consumes")
if(NOT TESSEL_WALLET_SECTION_KEY MATCHES "^[A-Za-z0-9._-]+$" OR TESSEL_WALLET_SECTION_KEY STREQUAL TESSEL_PAYMENT_SECTION_KEY)
  message(FATAL_ERROR "TESSEL_WALLET_SECTION_KEY must be letters, digits, dots, dashes or underscores, and not the payment's")
endif()
# The addresses the registration's terms-of-service and privacy-policy
# links open (the maker's pages).
set(TESSEL_TERMS_OF_SERVICE_URL "https://tessel.app/terms" CACHE STRING "Terms of service page")
set(TESSEL_PRIVACY_POLICY_URL "https://tessel.app/privacy" CACHE STRING "Privacy policy page")
foreach(page TESSEL_TERMS_OF_SERVICE_URL TESSEL_PRIVACY_POLICY_URL)
  if(NOT "${${page}}" MATCHES "^https?://[A-Za-z0-9._~:/?#@!$&'()*+,;=%-]+$")
    message(FATAL_ERROR "${page} must be an http(s) address")
  endif()
endforeach()

configure_file(${CMAKE_SOURCE_DIR}/cmake/Settings.h.in
               ${CMAKE_BINARY_DIR}/generated/engine/Settings.h @ONLY)

# The local store signs its receipts with this HMAC key and the local
# cloud's payment broker checks them with it: a development key of the
# simulations only, in a header of its own that only they include.
tessel_key_setting(TESSEL_SIM_STORE_RECEIPT_KEY "9C41E7B2058D3FA6C1E0947B2D5A8F3361C7B09E4D2A85F17E3B06C9A4D1528F"
                   "HMAC key of the local store's receipts")
configure_file(${CMAKE_SOURCE_DIR}/cmake/SimSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/engine/SimSettings.h @ONLY)
