pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
tessel_module(img DEPS tessel_io LIBS PkgConfig::PNG PkgConfig::JPEG PkgConfig::WEBP)
