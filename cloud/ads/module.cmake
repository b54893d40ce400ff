# Ads requests: the device queries, the ads configuration, ad requests and
# their tracking, the install tracker and the conversion tracker, all
# against the cloud ads service.
find_package(EXPAT REQUIRED)
tessel_module(ads DIR ${CMAKE_CURRENT_SOURCE_DIR}/ads PREFIX qcs LABEL cloud
              DEPS qcs_loginui qcs_core tessel_pf tessel_util tessel_net tessel_lang
              LIBS EXPAT::EXPAT
              TEST_LIBS tessel_testing_cloud tessel_gr)
if(TESSEL_TESTS)
  # The tests of `tessel cloud ad` run the built CLI.
  add_dependencies(qcs_ads_tests tessel_cli)
endif()
