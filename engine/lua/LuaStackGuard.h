#pragma once

#include <lua.hpp>

namespace lua {

class LuaState;

// Puts the interpreter stack back to the height it had when the guard was
// made, however the scope is left.
class LuaStackGuard {
public:
    explicit LuaStackGuard(LuaState* state);
    explicit LuaStackGuard(lua_State* interpreter) : L(interpreter), top(lua_gettop(interpreter)) {}
    ~LuaStackGuard() { lua_settop(L, top); }

    LuaStackGuard(const LuaStackGuard&) = delete;
    LuaStackGuard& operator=(const LuaStackGuard&) = delete;

private:
    lua_State* L;
    int top;
};

}  // namespace lua
