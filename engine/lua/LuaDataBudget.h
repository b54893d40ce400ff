#pragma once

#include <cstddef>
#include <cstdint>
#include <lua.hpp>
#include <string>

#include "engine/lua/LuaDataLimits.h"

namespace lua {

class LuaState;

// Holds the interpreter of a state to a LuaDataLimits while it lives: a
// count hook stops the running chunk with an interpreter error once the
// instructions are spent, and the interpreter's allocator refuses to grow
// past the memory bound (the interpreter then raises its memory error).
// Both stay exceeded until the budget ends, so a chunk that catches the
// error cannot carry on. The string methods that match patterns (find,
// match, gmatch, gsub) are out of reach through strings while the budget
// lives: they run in C, where no instruction is counted, and can backtrack
// for longer than any bound; data has no use for them. The previous hook,
// allocator and string methods come back when the budget ends. Main thread
// only, like the interpreter.
//
//   LuaDataBudget budget(state, limits);
//   try { state->executeStream(...); } catch (const LuaException&) { budget.check(name); throw; }
//   budget.check(name);
class LuaDataBudget {
public:
    LuaDataBudget(LuaState* state, const LuaDataLimits& limits);
    ~LuaDataBudget();

    LuaDataBudget(const LuaDataBudget&) = delete;
    LuaDataBudget& operator=(const LuaDataBudget&) = delete;

    bool instructionsExceeded() const { return instructionsOver; }
    bool memoryExceeded() const { return memoryOver; }
    // Throws lua::LuaException naming the chunk and the bound when either
    // was exceeded; returns otherwise.
    void check(const std::string& chunkName) const;

    // Bytes the interpreter holds beyond what it held when the budget began
    // (negative when it freed more than it took).
    int64_t memoryAdded() const { return added; }

private:
    static void countHook(lua_State* interpreter, lua_Debug* record);
    static void* allocate(void* data, void* block, size_t oldSize, size_t newSize);
    static LuaDataBudget* current(lua_State* interpreter);

    lua_State* L;
    LuaDataLimits limits;
    int step;
    int64_t executed = 0;
    int64_t added = 0;
    bool instructionsOver = false;
    bool memoryOver = false;

    lua_Hook previousHook;
    int previousMask;
    int previousCount;
    lua_Alloc previousAllocate;
    void* previousData;
    void* previousBudget;
    int previousStringMethods = LUA_NOREF;
};

}  // namespace lua
