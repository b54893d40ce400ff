#include "engine/lua/LuaDataBudget.h"

#include <algorithm>
#include <cstring>

#include "engine/lang/Format.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaState.h"

namespace lua {

namespace {

// Registry key of the budget in force; a hook left on a coroutine that
// outlives its budget finds none there and does nothing.
char budgetKey;

// Instructions between two calls of the count hook.
const int HOOK_STEP = 1000;

void* readBudget(lua_State* L) {
    lua_pushlightuserdata(L, &budgetKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    void* budget = lua_touserdata(L, -1);
    lua_pop(L, 1);
    return budget;
}

void writeBudget(lua_State* L, void* budget) {
    lua_pushlightuserdata(L, &budgetKey);
    if (budget) {
        lua_pushlightuserdata(L, budget);
    } else {
        lua_pushnil(L);
    }
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes the metatable that all strings share, or nothing (returns false).
bool pushStringMetatable(lua_State* L) {
    lua_pushliteral(L, "");
    if (!lua_getmetatable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_remove(L, -2);
    return true;
}

// Replaces the string methods with a copy that leaves out pattern matching;
// returns a reference to what was there, or LUA_NOREF.
int hidePatternMethods(lua_State* L) {
    const int top = lua_gettop(L);
    if (!pushStringMetatable(L)) return LUA_NOREF;
    const int metatable = top + 1;
    lua_getfield(L, metatable, "__index");
    const int methods = top + 2;
    if (!lua_istable(L, methods)) {
        lua_settop(L, top);
        return LUA_NOREF;
    }
    lua_newtable(L);
    const int kept = top + 3;
    lua_pushnil(L);
    while (lua_next(L, methods)) {
        const char* name = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
        const bool pattern = std::strcmp(name, "find") == 0 || std::strcmp(name, "match") == 0 ||
                             std::strcmp(name, "gmatch") == 0 || std::strcmp(name, "gsub") == 0;
        if (pattern) {
            lua_pop(L, 1);
            continue;
        }
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, kept);
    }
    lua_pushvalue(L, kept);
    lua_setfield(L, metatable, "__index");
    lua_pushvalue(L, methods);
    const int previous = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, top);
    return previous;
}

void restoreStringMethods(lua_State* L, int previous) {
    if (previous == LUA_NOREF) return;
    if (pushStringMetatable(L)) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, previous);
        lua_setfield(L, -2, "__index");
        lua_pop(L, 1);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, previous);
}

}  // namespace

LuaDataBudget::LuaDataBudget(LuaState* state, const LuaDataLimits& limits)
    : L(state->getInterpreter()), limits(limits) {
    step = limits.instructions > 0 ? static_cast<int>(std::min<int64_t>(limits.instructions, HOOK_STEP)) : 0;
    previousHook = lua_gethook(L);
    previousMask = lua_gethookmask(L);
    previousCount = lua_gethookcount(L);
    previousAllocate = lua_getallocf(L, &previousData);
    // The registry entry is written before the allocator is bounded, so that
    // writing it can never be refused.
    previousBudget = readBudget(L);
    writeBudget(L, this);
    previousStringMethods = hidePatternMethods(L);
    if (limits.memory > 0) lua_setallocf(L, &LuaDataBudget::allocate, this);
    if (step > 0) lua_sethook(L, &LuaDataBudget::countHook, LUA_MASKCOUNT, step);
}

LuaDataBudget::~LuaDataBudget() {
    if (step > 0) lua_sethook(L, previousHook, previousMask, previousCount);
    if (limits.memory > 0) lua_setallocf(L, previousAllocate, previousData);
    restoreStringMethods(L, previousStringMethods);
    writeBudget(L, previousBudget);
}

void LuaDataBudget::check(const std::string& chunkName) const {
    if (instructionsOver) {
        throw LuaException(lang::Format("Lua data chunk {0} ran past its budget of {1} instructions", chunkName,
                                        std::to_string(limits.instructions)));
    }
    if (memoryOver) {
        throw LuaException(lang::Format("Lua data chunk {0} needed more than its budget of {1} bytes", chunkName,
                                        std::to_string(limits.memory)));
    }
}

LuaDataBudget* LuaDataBudget::current(lua_State* interpreter) {
    return static_cast<LuaDataBudget*>(readBudget(interpreter));
}

void LuaDataBudget::countHook(lua_State* interpreter, lua_Debug*) {
    LuaDataBudget* budget = current(interpreter);
    if (budget == nullptr || budget->step == 0) return;
    budget->executed += budget->step;
    if (budget->executed > budget->limits.instructions) budget->instructionsOver = true;
    if (budget->instructionsOver) {
        // From now on every instruction fails, so a chunk that catches the
        // error gets no further.
        lua_sethook(interpreter, &LuaDataBudget::countHook, LUA_MASKCOUNT, 1);
        luaL_error(interpreter, "instruction budget exhausted");
    }
}

void* LuaDataBudget::allocate(void* data, void* block, size_t oldSize, size_t newSize) {
    LuaDataBudget* budget = static_cast<LuaDataBudget*>(data);
    // The interpreter gives the old size of a block it resizes or frees, and
    // 0 for a new one; shrinking must never fail.
    if (newSize > oldSize) {
        const int64_t growth = static_cast<int64_t>(newSize - oldSize);
        if (budget->memoryOver || budget->added + growth > static_cast<int64_t>(budget->limits.memory)) {
            budget->memoryOver = true;
            return nullptr;
        }
    }
    void* result = budget->previousAllocate(budget->previousData, block, oldSize, newSize);
    if (result != nullptr || newSize == 0)
        budget->added += static_cast<int64_t>(newSize) - static_cast<int64_t>(oldSize);
    return result;
}

}  // namespace lua
