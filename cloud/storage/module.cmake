# Cloud storage and assets: the key/value storage with its hash cache, the
# storage request, answer parser and backup exclusion, and the remote
# assets (facade, records, the old and the new asset service).
tessel_module(storage DIR ${CMAKE_CURRENT_SOURCE_DIR}/storage PREFIX qcs LABEL cloud
              DEPS qcs_core tessel_net tessel_io tessel_util tessel_lang
              TEST_LIBS OpenSSL::Crypto tessel_testing_cloud)
if(TESSEL_TESTS)
  # The tests of `tessel cloud assets` run the built CLI.
  add_dependencies(qcs_storage_tests tessel_cli)
endif()
