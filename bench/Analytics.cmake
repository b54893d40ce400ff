# The analytics benchmark drives the cloud client's queue and dispatcher
# with a test identity; its anchors are a plain locked vector and bare
# protobuf, zlib and write calls.
target_link_libraries(bench_Analytics PRIVATE qcs tessel_testing)
