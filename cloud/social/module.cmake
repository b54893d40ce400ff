# The social networks: the records and service identifiers, the manager
# facade and the manager, the service manager and the service interface,
# the conversions, the placeholder service and the Game Center and
# Facebook services, with the local stand-ins of their client packages in
# linux/. Everything runs on the main thread; the stand-ins do their
# network work on workers and answer through the deferred call queue.
tessel_module(social DIR ${CMAKE_CURRENT_SOURCE_DIR}/social PREFIX qcs LABEL cloud
              DEPS qcs_core tessel_pf tessel_util tessel_io tessel_lang
              TEST_LIBS tessel_testing_cloud)
