#pragma once

#include <lua.hpp>

#include "engine/lua/LuaDispatchContext.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/ReturnValue.h"

namespace lua {

namespace detail {

template <class F>
struct MethodResult;
template <class T, class R, class... A>
struct MethodResult<R (T::*)(A...)> {
    using type = R;
};
template <class T, class R, class... A>
struct MethodResult<R (T::*)(A...) const> {
    using type = R;
};

}  // namespace detail

// The closure function for a typed member function F of T: converts the
// script's arguments (positions 1 to n; extra ones are ignored), calls the
// method on the closure's object and pushes its result.
template <class T, class F>
struct LuaRawMethodDispatcher {
    static int dispatch(lua_State* L) {
        LuaState* state = nullptr;
        void* words[3];
        getDispatchContext(L, state, words);
        return state->runNative(L, [&]() -> int {
            T* object = static_cast<T*>(requireDispatchObject(state, words[0]));
            F method = methodFromDispatchWords<F>(words);
            return ReturnValue<typename detail::MethodResult<F>::type>::callMethod(state, object, method);
        });
    }
};

}  // namespace lua
