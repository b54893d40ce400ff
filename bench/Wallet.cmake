# The wallet benchmark runs the game's own scripts from the built bundle.
target_link_libraries(bench_Wallet PRIVATE pemberlock tessel_testing)
add_dependencies(bench_Wallet pemberlock_game)
target_compile_definitions(bench_Wallet PRIVATE PEMBERLOCK_BUNDLE="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/bundle")
