# The cloud core: requests and bodies, service requests, cloud failures,
# the HTTP client and authenticated calls, LZMA records and value functions,
# checksums, digests and the client signature, the registry's cloud section,
# local storage and the identity interface; the task dispatcher, the content
# cache, server time and the timer, the session configuration, the server
# logger, the web cache switch and the platform queries.
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
# Tests check the digests and local-storage files with OpenSSL as the
# independent side, and the HTTP calls against the local cloud.
find_package(OpenSSL REQUIRED)
tessel_module(core DIR ${CMAKE_CURRENT_SOURCE_DIR}/core PREFIX qcs LABEL cloud
              DEPS tessel_net tessel_pf tessel_util tessel_io tessel_lang
              LIBS PkgConfig::LZMA
              TEST_LIBS OpenSSL::Crypto tessel_testing_cloud)
if(TESSEL_TESTS)
  # The tests of `tessel cloud` run the built CLI.
  add_dependencies(qcs_core_tests tessel_cli)
endif()
