# The video benchmark makes its clip with our clip maker (the ffmpeg command,
# also an anchor), decodes it bare with FFmpeg's libraries (the other anchor)
# and draws with the cloud views' toolkit.
pkg_check_modules(BENCH_AV REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
target_link_libraries(bench_Video PRIVATE tessel_testing qcs PkgConfig::BENCH_AV)
