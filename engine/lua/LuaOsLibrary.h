#pragma once

#include <lua.hpp>

namespace lua {

// Opens the engine's reduced "os" library: exactly "clock", "date",
// "difftime" and "time". Has the signature of a library opener; returns 1.
int openOsLibrary(lua_State* L);

}  // namespace lua
