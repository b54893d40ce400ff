# The HTTP benchmark serves its documents from the loopback test server.
target_link_libraries(bench_Http PRIVATE tessel_testing)
