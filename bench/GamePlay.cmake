# The game-play benchmark runs the built game executable (with its bundle) on
# the demo input; its anchor is the same host with the game's configuration,
# drawing an empty frame.
target_link_libraries(bench_GamePlay PRIVATE pemberlock)
add_dependencies(bench_GamePlay pemberlock_game)
target_compile_definitions(bench_GamePlay PRIVATE PEMBERLOCK_GAME="$<TARGET_FILE:pemberlock_game>"
                           PEMBERLOCK_DEMO_INPUT="${CMAKE_SOURCE_DIR}/pemberlock/assets/level1-demo.input")
