# The batcher benchmark makes its GL context with the headless test helper.
target_link_libraries(bench_Batcher PRIVATE tessel_testing)
