# The application framework: the application object, its events and OS
# services, and the Linux host (SDL2 window and loop, GLES 2 through EGL).
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
tessel_module(framework DEPS tessel_gr tessel_img tessel_io tessel_lang LIBS PkgConfig::SDL2 PkgConfig::GLESV2 PkgConfig::EGL
              TEST_LIBS tessel_counting_new)
