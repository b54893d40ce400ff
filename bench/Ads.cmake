# The ads frame-time probe runs the ads manager against the in-process local
# cloud and counts the main thread's connections with the ads tests' probe.
target_link_libraries(bench_Ads PRIVATE qcs tessel_testing tessel_testing_cloud)
target_sources(bench_Ads PRIVATE ${CMAKE_SOURCE_DIR}/cloud/ads/tests/ConnectProbe.cpp)
