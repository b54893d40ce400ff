#pragma once

#include <lua.hpp>
#include <string>
#include <type_traits>

#include "engine/lua/LuaDispatchContext.h"
#include "engine/lua/LuaRawMethodDispatcher.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaStateMethodDispatcher.h"
#include "engine/lua/LuaTable.h"

namespace lua {

// A native object's own script table. It holds, from construction, the
// object's address under 0, the global table under "_G" and itself under
// "this"; registered member functions are closures in it, and scripts put
// functions into it that native code calls back by name.
//
// When the object is destroyed its table stays with the scripts that hold
// it, but no longer leads back to the object: the entry under 0 is removed
// and every closure registered through it raises an error when called.
class LuaObject : public LuaTable {
public:
    explicit LuaObject(LuaState* state);
    ~LuaObject() override;

    LuaObject(const LuaObject&) = delete;
    LuaObject& operator=(const LuaObject&) = delete;

    // table[name] = a closure of fn over the three words (object, member
    // pointer word 1, member pointer word 2), kept with the state in one
    // lua::DispatchBlock upvalue.
    void registerMethod(const char* name, void* const words[3], lua_CFunction fn);

    // A typed member function, dispatched by lua::LuaRawMethodDispatcher.
    template <class T, class M>
    requires std::is_member_function_pointer_v<M>
    void registerMethod(const char* name, T* object, M method) {
        void* words[3];
        makeDispatchWords(object, method, words);
        registerMethod(name, words, &LuaRawMethodDispatcher<T, M>::dispatch);
    }

    // A member function that reads the stack itself.
    template <class T>
    void registerLuaMethod(const char* name, T* object, int (T::*method)(LuaState*)) {
        void* words[3];
        makeDispatchWords(object, method, words);
        registerMethod(name, words, &LuaStateMethodDispatcher<T>::dispatch);
    }

    // Calls the script function table[name] (raw lookup) with the arguments
    // and no results. int, float, bool, const char* (or a literal),
    // std::string and LuaTable arguments are accepted; ints go through a
    // float. A failure leaves as lua::LuaException, or as the exception a
    // native function it called threw.
    void call(const char* name) { callWith(name); }
    template <class... A>
    void call(const char* name, const A&... arguments) {
        callWith(name, arguments...);
    }

private:
    template <class... A>
    void callWith(const char* name, const A&... arguments) {
        LuaState* s = requireState();
        lua_State* L = s->getInterpreter();
        LuaStackGuard guard(L);
        if (!lua_checkstack(L, static_cast<int>(sizeof...(A)) + 3)) {
            throw LuaException(lang::Format("Lua stack overflow calling {0}", name));
        }
        LuaState::pushTable(L, this);
        lua_pushstring(L, name);
        s->rawGet(-2);
        lua_remove(L, -2);
        (pushArgument(L, arguments), ...);
        s->call(static_cast<int>(sizeof...(A)), 0);
    }

    static void pushArgument(lua_State* L, int value) {
        lua_pushnumber(L, static_cast<lua_Number>(static_cast<float>(value)));
    }
    static void pushArgument(lua_State* L, float value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
    static void pushArgument(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }
    static void pushArgument(lua_State* L, const char* value) { lua_pushstring(L, value); }
    static void pushArgument(lua_State* L, const std::string& value) {
        lua_pushlstring(L, value.data(), value.size());
    }
    static void pushArgument(lua_State* L, const LuaTable& value) { LuaState::pushTable(L, &value); }

    // The closures registered through this object, so that its destructor
    // can cut them off from it.
    int methods = LUA_NOREF;
};

}  // namespace lua
