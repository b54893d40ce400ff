# The video channel: its configuration accessor, requests and constants, the
# video records, the address utilities, the watch state and its file, the
# deep-link handler and the analytics logger; the page bridge, player, sounds
# and the ads and sharing seams; the view and the controller.
tessel_module(channel DIR ${CMAKE_CURRENT_SOURCE_DIR}/channel PREFIX qcs LABEL cloud
              DEPS qcs_core qcs_social qcs_ads tessel_game tessel_net tessel_pf tessel_util tessel_io tessel_lang
              TEST_LIBS tessel_testing_cloud)
