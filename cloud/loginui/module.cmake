# The account login interface: the view toolkit every cloud view is drawn
# with (the engine's renderer and system fonts), the login texts and their
# language, the login flow controller and the age and gender gate.
tessel_module(loginui DIR ${CMAKE_CURRENT_SOURCE_DIR}/loginui PREFIX qcs LABEL cloud
              DEPS qcs_identity qcs_ads qcs_core tessel_game tessel_gr tessel_pf tessel_util tessel_io tessel_lang
              TEST_LIBS tessel_testing_cloud)
