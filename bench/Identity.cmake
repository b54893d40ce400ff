# The identity benchmark measures the cloud client's token holder and its
# encoder; libcurl's own escaping is the encoder's anchor.
find_package(CURL REQUIRED)
target_link_libraries(bench_Identity PRIVATE qcs CURL::libcurl)
