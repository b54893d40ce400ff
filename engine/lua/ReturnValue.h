#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/lua/LuaArgument.h"
#include "engine/lua/LuaResult.h"
#include "engine/lua/LuaState.h"

namespace lua {

namespace detail {

// Reads stack positions 1 to n, in order (a braced list is evaluated left
// to right), then makes each parameter in place in the member call, so a
// string parameter is built once, straight from the interpreter's text. A
// failed read throws before the call; what was read so far is released.
template <class... A, class T, class M, size_t... I>
decltype(auto) callWithArguments(LuaState* state, T* object, M method, std::index_sequence<I...>) {
    std::tuple<typename LuaArgument<std::decay_t<A>>::Read...> read{
        LuaArgument<std::decay_t<A>>::read(state, static_cast<int>(I) + 1)...};
    (void)read;
    (void)state;
    return (object->*method)(LuaArgument<std::decay_t<A>>::make(std::get<I>(read))...);
}

}  // namespace detail

// Calls a typed member function with the script's arguments and pushes its
// result; returns the number of results pushed (0 for void, else 1).
template <class R>
struct ReturnValue {
    template <class T, class... A>
    static int callMethod(LuaState* state, T* object, R (T::*method)(A...)) {
        return finish<A...>(state, object, method);
    }

    template <class T, class... A>
    static int callMethod(LuaState* state, T* object, R (T::*method)(A...) const) {
        return finish<A...>(state, object, method);
    }

private:
    template <class... A, class T, class M>
    static int finish(LuaState* state, T* object, M method) {
        if constexpr (std::is_void_v<R>) {
            detail::callWithArguments<A...>(state, object, method, std::index_sequence_for<A...>{});
            return 0;
        } else {
            using Value = std::decay_t<R>;
            Value result =
                detail::callWithArguments<A...>(state, object, method, std::index_sequence_for<A...>{});
            LuaResult<Value>::push(state, result);
            return 1;
        }
    }
};

}  // namespace lua
