pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
tessel_module(net DEPS tessel_io LIBS PkgConfig::CURL)
