# The notification service: push registration with the cloud's push service
# and the cloud's part of a remote-notification payload, and the platform
# name the cloud identity reports.
tessel_module(notifications DIR ${CMAKE_CURRENT_SOURCE_DIR}/notifications PREFIX qcs LABEL cloud
              DEPS qcs_core
              TEST_LIBS tessel_testing_cloud)
