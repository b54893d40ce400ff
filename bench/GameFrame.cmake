# The game-frame benchmark runs the game's physics update; its anchor is a
# bare step of the same Box2D build.
target_link_libraries(bench_GameFrame PRIVATE pemberlock_physics)
