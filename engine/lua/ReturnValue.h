#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/lua/LuaArgument.h"
#include "engine/lua/LuaResult.h"
#include "engine/lua/LuaState.h"

namespace lua {

namespace detail {

// Converts stack positions 1 to n into the parameters, in order (a braced
// list is evaluated left to right), and calls. A failed conversion throws
// before the call; the values converted so far are released.
template <class... A, class Call, size_t... I>
decltype(auto) callWithArguments(LuaState* state, Call&& call, std::index_sequence<I...>) {
    std::tuple<std::decay_t<A>...> arguments{
        LuaArgument<std::decay_t<A>>::get(state, static_cast<int>(I) + 1)...};
    (void)arguments;
    (void)state;
    return call(std::get<I>(std::move(arguments))...);
}

}  // namespace detail

// Calls a typed member function with the script's arguments and pushes its
// result; returns the number of results pushed (0 for void, else 1).
template <class R>
struct ReturnValue {
    template <class T, class... A>
    static int callMethod(LuaState* state, T* object, R (T::*method)(A...)) {
        return finish(
            state,
            [&](auto&&... values) -> decltype(auto) {
                return (object->*method)(std::forward<decltype(values)>(values)...);
            },
            std::index_sequence_for<A...>{}, static_cast<std::tuple<A...>*>(nullptr));
    }

    template <class T, class... A>
    static int callMethod(LuaState* state, T* object, R (T::*method)(A...) const) {
        return finish(
            state,
            [&](auto&&... values) -> decltype(auto) {
                return (object->*method)(std::forward<decltype(values)>(values)...);
            },
            std::index_sequence_for<A...>{}, static_cast<std::tuple<A...>*>(nullptr));
    }

private:
    template <class Call, size_t... I, class... A>
    static int finish(LuaState* state, Call&& call, std::index_sequence<I...> positions, std::tuple<A...>*) {
        if constexpr (std::is_void_v<R>) {
            detail::callWithArguments<A...>(state, call, positions);
            return 0;
        } else {
            using Value = std::decay_t<R>;
            Value result = detail::callWithArguments<A...>(state, call, positions);
            LuaResult<Value>::push(state, result);
            return 1;
        }
    }
};

}  // namespace lua
