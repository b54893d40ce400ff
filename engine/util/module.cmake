pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
tessel_module(util DEPS tessel_io LIBS PkgConfig::CJSON)
