pkg_check_modules(ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
tessel_module(io DEPS tessel_lang LIBS PkgConfig::ARCHIVE PkgConfig::MINIZIP PkgConfig::ZLIB)
