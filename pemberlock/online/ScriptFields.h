#pragma once

#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaTable.h"

// Whether the table's own entry under key (looked up without metatables) is
// not nil: how the services tell a callback the scripts defined.
inline bool hasRawField(const lua::LuaTable& table, const char* key) {
    lua_State* L = table.getState()->getInterpreter();
    lua::LuaStackGuard guard(L);
    table.push();
    lua_pushstring(L, key);
    lua_rawget(L, -2);
    return !lua_isnil(L, -1);
}
