/*
 * Ties a native object to its script table: the constructor stores the object's address and the
 * standard entries, registerMethod adds closures, and the destructor cuts both links while the
 * table may live on in scripts. Each closure carries its own DispatchBlock, and a registry list
 * remembers the closures so that the destructor can reach them.
 */
#include "engine/lua/LuaObject.h"

namespace lua {

LuaObject::LuaObject(LuaState* state) : LuaTable(state) {
    LuaState* s = requireState();
    lua_State* L = s->getInterpreter();
    LuaStackGuard guard(L);
    push();
    s->pushLightUserData(this);
    s->rawSetI(-2, 0);
    s->pushString("_G");
    s->pushValue(LUA_GLOBALSINDEX);
    s->setTable(-3);
    s->pushString("this");
    push();
    s->setTable(-3);
}

LuaObject::~LuaObject() {
    LuaState* s = getState();
    if (s == nullptr || getRef() < 0) return;
    lua_State* L = s->getInterpreter();
    LuaStackGuard guard(L);
    // The first upvalue of each listed closure is its DispatchBlock. With the object word cleared,
    // requireDispatchObject throws when a script calls the closure later.
    if (methods != LUA_NOREF) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, methods);
        int count = static_cast<int>(lua_objlen(L, -1));
        for (int i = 1; i <= count; ++i) {
            lua_rawgeti(L, -1, i);
            lua_getupvalue(L, -1, 1);
            if (auto* block = static_cast<DispatchBlock*>(lua_touserdata(L, -1))) block->words[0] = nullptr;
            lua_pop(L, 2);
        }
        lua_pop(L, 1);
        luaL_unref(L, LUA_REGISTRYINDEX, methods);
        methods = LUA_NOREF;
    }
    push();
    if (lua_type(L, -1) == LUA_TTABLE) {
        lua_pushnil(L);
        lua_rawseti(L, -2, 0);
    }
}

void LuaObject::registerMethod(const char* name, void* const words[3], lua_CFunction fn) {
    LuaState* s = requireState();
    lua_State* L = s->getInterpreter();
    LuaStackGuard guard(L);
    push();
    s->pushString(name);
    auto* block = static_cast<DispatchBlock*>(lua_newuserdata(L, sizeof(DispatchBlock)));
    block->state = s;
    for (int i = 0; i < 3; ++i) block->words[i] = words[i];
    s->pushCClosure(fn, 1);
    if (methods == LUA_NOREF) {
        lua_createtable(L, 4, 0);
        methods = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    // The list holds the closure itself, so it is still found after a script overwrites or removes
    // the named entry. Appending goes to length + 1, so the first closure lands at 1.
    lua_rawgeti(L, LUA_REGISTRYINDEX, methods);
    lua_pushvalue(L, -2);
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    lua_pop(L, 1);
    s->setTable(-3);
}

}  // namespace lua
