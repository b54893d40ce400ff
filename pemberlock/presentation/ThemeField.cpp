/*
 * Reads one field of a Lua table through the interpreter's stack, without metamethods. The
 * constructor notes the stack height, then pushes the table and the field; the readers look at the
 * top slot, and the destructor restores the noted height. Nested readers must therefore end in
 * reverse order, and nothing else may be left on top while one is read.
 */
#include "pemberlock/presentation/ThemeField.h"

#include <cmath>

ThemeField::ThemeField(const lua::LuaTable& table, const char* key)
    : m_state(table.getState()), m_interpreter(m_state->getInterpreter()), m_top(lua_gettop(m_interpreter)) {
    table.push();
    lua_pushstring(m_interpreter, key);
    lua_rawget(m_interpreter, -2);
}

ThemeField::ThemeField(const lua::LuaTable& table, int index)
    : m_state(table.getState()), m_interpreter(m_state->getInterpreter()), m_top(lua_gettop(m_interpreter)) {
    table.push();
    lua_rawgeti(m_interpreter, -1, index);
}

ThemeField::~ThemeField() {
    lua_settop(m_interpreter, m_top);
}

bool ThemeField::isTable() const {
    return lua_type(m_interpreter, -1) == LUA_TTABLE;
}

std::optional<double> ThemeField::number() const {
    if (!lua_isnumber(m_interpreter, -1)) return std::nullopt;
    return static_cast<double>(lua_tonumber(m_interpreter, -1));
}

std::optional<bool> ThemeField::boolean() const {
    if (lua_type(m_interpreter, -1) != LUA_TBOOLEAN) return std::nullopt;
    return lua_toboolean(m_interpreter, -1) != 0;
}

// The type is tested first because lua_tolstring would turn a number on the stack into a string.
std::optional<std::string> ThemeField::string() const {
    if (lua_type(m_interpreter, -1) != LUA_TSTRING) return std::nullopt;
    size_t length = 0;
    const char* text = lua_tolstring(m_interpreter, -1, &length);
    return std::string(text, length);
}

lua::LuaTable ThemeField::table() const {
    return lua::LuaTable(m_state, -1);
}

unsigned char ThemeField::lowByte(double value) {
    if (!std::isfinite(value)) return 0;
    // fmod keeps the low bits of any whole number without an overflowing cast.
    double low = std::fmod(std::trunc(value), 256.0);
    // fmod keeps the sign of its first argument: -1 stays -1 here and becomes 255.
    if (low < 0) low += 256.0;
    return static_cast<unsigned char>(low);
}
