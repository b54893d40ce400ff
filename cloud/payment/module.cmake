# Payments: the product catalog (catalog/), the payment provider base, the
# payment queue and its recovery record, the payment broker, the cloud
# purchase handler, the purchase transaction with its state machine, and
# the purchase records.
tessel_module(payment DIR ${CMAKE_CURRENT_SOURCE_DIR}/payment PREFIX qcs LABEL cloud
              DEPS qcs_identity qcs_core tessel_pf tessel_util tessel_lang
              TEST_LIBS tessel_testing_cloud)
