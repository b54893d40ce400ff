#pragma once

#include <optional>
#include <string>

#include "engine/lua/LuaTable.h"

// Typed reads of one field of a script table, raw (no metamethods), for the
// per-step code that must tell a missing or mistyped value from a real one.
// A number is what Lua calls one, so a string like "12" reads as 12.
class LuaFields {
public:
    static std::optional<double> number(const lua::LuaTable& table, const char* key);
    static std::optional<bool> boolean(const lua::LuaTable& table, const char* key);
    static std::optional<std::string> string(const lua::LuaTable& table, const char* key);
    // The field is neither nil nor false.
    static bool truthy(const lua::LuaTable& table, const char* key);
    static bool isNil(const lua::LuaTable& table, const char* key);
    // The field's Lua type (LUA_TNIL when missing).
    static int type(const lua::LuaTable& table, const char* key);
    static bool isTable(const lua::LuaTable& table, const char* key);
    // The table's length (Lua's # operator, raw).
    static int length(const lua::LuaTable& table);
    // number(...) or the fallback.
    static double numberOr(const lua::LuaTable& table, const char* key, double fallback) {
        return number(table, key).value_or(fallback);
    }
};
