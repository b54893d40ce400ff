# Debian's Lua 5.1 built as C++: errors are C++ exceptions.
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.1-c++)
tessel_module(lua DEPS tessel_util LIBS PkgConfig::LUA)
