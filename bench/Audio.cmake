# SDL2's mixer is the anchor of the audio benchmark only; the engine's audio does not link it.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(bench_Audio PRIVATE PkgConfig::SDL2)
