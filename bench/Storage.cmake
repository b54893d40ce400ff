# The storage benchmark runs the cloud client against the local cloud; its
# anchors are bare libcurl requests.
if(NOT TARGET PkgConfig::CURL)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
endif()
target_link_libraries(bench_Storage PRIVATE qcs tessel_testing_cloud tessel_testing PkgConfig::CURL)
