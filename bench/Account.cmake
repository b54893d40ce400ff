# The account identity's token read under contention; an uncontended mutex
# is its anchor.
target_link_libraries(bench_Account PRIVATE qcs)
