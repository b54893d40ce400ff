# The cross-promotion shelf: a panel of the maker's other games drawn over
# the game's screens with the engine renderer, its catalog delivered as the
# content of an ad and its sprite sheets and fonts fetched into a cache of
# the app-data folder.
tessel_module(shelf DIR ${CMAKE_CURRENT_SOURCE_DIR}/shelf PREFIX qcs LABEL cloud
              DEPS qcs_core qcs_storage qcs_ads tessel_game tessel_gr tessel_pf tessel_framework tessel_net
                   tessel_io tessel_util tessel_lang
              TEST_LIBS tessel_testing_cloud)
