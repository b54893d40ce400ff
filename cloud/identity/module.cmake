# The identity: tokens and their renewal, the device identity and its
# login, the persistent guest id, social network identifiers, profiles,
# other players and the friend list.
tessel_module(identity DIR ${CMAKE_CURRENT_SOURCE_DIR}/identity PREFIX qcs LABEL cloud
              DEPS qcs_core qcs_social tessel_pf tessel_util tessel_lang
              TEST_LIBS tessel_testing_cloud)
if(TESSEL_TESTS)
  # The tests of `tessel cloud login` run the built CLI.
  add_dependencies(qcs_identity_tests tessel_cli)
endif()
