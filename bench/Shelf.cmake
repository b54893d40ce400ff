# The shelf benchmark draws on a headless GL context with the test helper,
# builds its fixtures with the test fixture writers, and counts every
# operator new of its frames.
target_link_libraries(bench_Shelf PRIVATE qcs tessel_testing)
target_sources(bench_Shelf PRIVATE ${CMAKE_SOURCE_DIR}/testing/counting/CountingNew.cpp)
