# The video ad document reader; bare expat over the same bytes, with no
# handler at all, is its anchor.
find_package(EXPAT REQUIRED)
target_link_libraries(bench_Vast PRIVATE qcs EXPAT::EXPAT)
