#pragma once

#include <optional>
#include <string>

#include "engine/lua/LuaTable.h"

// One raw field of a theme table (by key or by sequence position), held on
// the interpreter's stack while the reader lives. A value of the wrong type
// reads as absent, so the callers' defaults apply.
class ThemeField {
public:
    ThemeField(const lua::LuaTable& table, const char* key);
    ThemeField(const lua::LuaTable& table, int index);
    ~ThemeField();

    ThemeField(const ThemeField&) = delete;
    ThemeField& operator=(const ThemeField&) = delete;

    bool isTable() const;
    // A number, or a string that converts to one (as Lua's number test).
    std::optional<double> number() const;
    std::optional<bool> boolean() const;
    // Only a string value.
    std::optional<std::string> string() const;
    // The table value (required to be one: check isTable first).
    lua::LuaTable table() const;

    // The low 8 bits of a number truncated toward zero (300 gives 44, -1 gives
    // 255); NaN and infinities give 0.
    static unsigned char lowByte(double value);

private:
    lua::LuaState* m_state;
    lua_State* m_interpreter;
    int m_top;
};
