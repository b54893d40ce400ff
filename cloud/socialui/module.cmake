# The sharing dialog of the social networks: the card with the post, the row
# of network buttons that log in and out, the result banner and the entry
# for callers. Drawn with the login interface's view toolkit; posts through
# the social service manager.
tessel_module(socialui DIR ${CMAKE_CURRENT_SOURCE_DIR}/socialui PREFIX qcs LABEL cloud
              DEPS qcs_social qcs_loginui qcs_core tessel_net tessel_pf tessel_util tessel_io tessel_lang
              TEST_LIBS tessel_testing_cloud)
