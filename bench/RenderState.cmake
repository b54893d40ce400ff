# The render-state benchmark makes its GL context with the headless test helper.
target_link_libraries(bench_RenderState PRIVATE tessel_testing)
