/*
 * Reads single fields of a Lua table into C++ values without running the table's metamethods. Each
 * reader sets up a stack guard first, then has the table and the field's value pushed, tests or
 * converts the value on top, and leaves the cleanup to the guard.
 */
#include "pemberlock/physics/LuaFields.h"

#include "engine/lua/LuaStackGuard.h"

namespace {

// Pushes table[key] (raw) and answers the interpreter; the guard pops it.
lua_State* pushField(const lua::LuaTable& table, const char* key) {
    lua_State* L = table.getState()->getInterpreter();
    table.push();
    lua_pushstring(L, key);
    // Swaps the key for its value, so two slots stay in use: the table and, on top, the value, nil
    // when the key is absent.
    lua_rawget(L, -2);
    return L;
}

}  // namespace

std::optional<double> LuaFields::number(const lua::LuaTable& table, const char* key) {
    lua_State* L = table.getState()->getInterpreter();
    lua::LuaStackGuard guard(L);
    pushField(table, key);
    // Numeric strings pass too: "12" gives 12.0, while "abc" or nil gives nullopt.
    if (!lua_isnumber(L, -1)) return std::nullopt;
    return static_cast<double>(lua_tonumber(L, -1));
}

std::optional<bool> LuaFields::boolean(const lua::LuaTable& table, const char* key) {
    lua_State* L = table.getState()->getInterpreter();
    lua::LuaStackGuard guard(L);
    pushField(table, key);
    // Strict, unlike truthy: a field holding 0 gives nullopt here but true there.
    if (lua_type(L, -1) != LUA_TBOOLEAN) return std::nullopt;
    return lua_toboolean(L, -1) != 0;
}

std::optional<std::string> LuaFields::string(const lua::LuaTable& table, const char* key) {
    lua_State* L = table.getState()->getInterpreter();
    lua::LuaStackGuard guard(L);
    pushField(table, key);
    // Numbers are refused rather than converted, so 5 gives nullopt, not "5".
    if (lua_type(L, -1) != LUA_TSTRING) return std::nullopt;
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    // Copied while the value is still on the stack, which keeps text valid; the explicit length
    // preserves embedded zero bytes.
    return std::string(text, length);
}

int LuaFields::type(const lua::LuaTable& table, const char* key) {
    lua_State* L = table.getState()->getInterpreter();
    lua::LuaStackGuard guard(L);
    pushField(table, key);
    return lua_type(L, -1);
}

bool LuaFields::truthy(const lua::LuaTable& table, const char* key) {
    lua_State* L = table.getState()->getInterpreter();
    lua::LuaStackGuard guard(L);
    pushField(table, key);
    return lua_toboolean(L, -1) != 0;
}

bool LuaFields::isNil(const lua::LuaTable& table, const char* key) {
    lua_State* L = table.getState()->getInterpreter();
    lua::LuaStackGuard guard(L);
    pushField(table, key);
    return lua_isnil(L, -1);
}

bool LuaFields::isTable(const lua::LuaTable& table, const char* key) {
    lua_State* L = table.getState()->getInterpreter();
    lua::LuaStackGuard guard(L);
    pushField(table, key);
    return lua_istable(L, -1);
}

int LuaFields::length(const lua::LuaTable& table) {
    lua_State* L = table.getState()->getInterpreter();
    lua::LuaStackGuard guard(L);
    table.push();
    // With nil gaps in the array part, Lua may answer any border, so {1, nil, 3} can give 3 or 1.
    return static_cast<int>(lua_objlen(L, -1));
}
