# The sheet benchmark writes its ZE3V data with the fixture writer.
target_link_libraries(bench_Sheet PRIVATE tessel_testing)
