# The particles benchmark runs the game's particle system on a GL context
# made with the headless test helper.
target_link_libraries(bench_Particles PRIVATE pemberlock_presentation tessel_testing)
