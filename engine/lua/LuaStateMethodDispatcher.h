#pragma once

#include <lua.hpp>

#include "engine/lua/LuaDispatchContext.h"
#include "engine/lua/LuaState.h"

namespace lua {

// The closure function for a member function of T that reads its arguments
// from the stack itself: int (T::*)(LuaState*), returning how many results
// it pushed.
template <class T>
struct LuaStateMethodDispatcher {
    using Method = int (T::*)(LuaState*);

    static int dispatch(lua_State* L) {
        LuaState* state = nullptr;
        void* words[3];
        getDispatchContext(L, state, words);
        return state->runNative(L, [&]() -> int {
            T* object = static_cast<T*>(requireDispatchObject(state, words[0]));
            Method method = methodFromDispatchWords<Method>(words);
            return (object->*method)(state);
        });
    }
};

}  // namespace lua
