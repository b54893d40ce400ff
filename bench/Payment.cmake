# The payment benchmark writes the recovery record through the cloud client.
target_link_libraries(bench_Payment PRIVATE qcs tessel_testing)
