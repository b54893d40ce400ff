#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/lang/FrameProfile.h"
#include "engine/lua/LuaObject.h"

// The game's script functions as the concern files describe them, before
// GameLua publishes them in the order of their numbers. A typed function's
// Lua types are read off its C++ parameter and result types, so what is
// published is what the binding enforces; a raw function reads its
// arguments itself.
class LuaApi {
public:
    struct Function {
        int number = 0;
        std::string name;
        bool raw = false;
        // "string, number → boolean"; "none" without arguments; empty for raw functions.
        std::string luaTypes;
        std::function<void(lua::LuaObject&)> publish;
    };

    template <class T, class M>
    requires std::is_member_function_pointer_v<M>
    void add(int number, const char* name, T* object, M method) {
        m_functions.push_back(Function{number, name, false, Signature<M>::text(),
                                       publisher<&lua::LuaRawMethodDispatcher<T, M>::dispatch>(name, object, method)});
    }

    template <class T>
    void addRaw(int number, const char* name, T* object, int (T::*method)(lua::LuaState*)) {
        m_functions.push_back(Function{number, name, true, std::string(),
                                       publisher<&lua::LuaStateMethodDispatcher<T>::dispatch>(name, object, method)});
    }

    // While it lives, the functions added draw: the frame profile counts
    // their time as the renderer's, not the calling script's.
    class Drawing {
    public:
        explicit Drawing(LuaApi& api) : m_api(api), m_was(api.m_drawing) { api.m_drawing = true; }
        ~Drawing() { m_api.m_drawing = m_was; }
        Drawing(const Drawing&) = delete;
        Drawing& operator=(const Drawing&) = delete;

    private:
        LuaApi& m_api;
        bool m_was;
    };

    // Sorted by number.
    std::vector<Function> sorted() const;

    // The Lua type name of a parameter or result type.
    template <class A>
    static const char* luaTypeName() {
        using V = std::decay_t<A>;
        if constexpr (std::is_same_v<V, bool>) {
            return "boolean";
        } else if constexpr (std::is_arithmetic_v<V>) {
            return "number";
        } else if constexpr (std::is_same_v<V, std::string>) {
            return "string";
        } else {
            static_assert(std::is_same_v<V, lua::LuaTable>, "a script function takes numbers, strings, booleans and tables");
            return "table";
        }
    }

private:
    template <lua_CFunction Dispatch>
    static int drawingDispatch(lua_State* L) {
        const lang::FrameProfile::Scope timed(lang::FrameProfile::RENDERER);
        return Dispatch(L);
    }

    template <lua_CFunction Dispatch, class T, class M>
    std::function<void(lua::LuaObject&)> publisher(const char* name, T* object, M method) const {
        const lua_CFunction dispatch = m_drawing ? &drawingDispatch<Dispatch> : Dispatch;
        return [=](lua::LuaObject& table) {
            void* words[3];
            lua::makeDispatchWords(object, method, words);
            table.registerMethod(name, words, dispatch);
        };
    }

    template <class M>
    struct Signature;
    template <class T, class R, class... A>
    struct Signature<R (T::*)(A...)> {
        static std::string text() {
            std::string s;
            ((s += (s.empty() ? "" : ", "), s += luaTypeName<A>()), ...);
            if (s.empty()) s = "none";
            if constexpr (!std::is_void_v<R>) s += std::string(" → ") + luaTypeName<R>();
            return s;
        }
    };

    std::vector<Function> m_functions;
    bool m_drawing = false;
};

// Raised by a published function whose body is not built yet.
[[noreturn]] void notBuiltYet(const char* name);
