#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include "engine/lang/Func1.h"
#include "engine/lang/Func2.h"
#include "engine/lang/Func3.h"
#include "engine/lang/Func4.h"
#include "engine/lang/Func5.h"
#include "engine/lang/Func6.h"
#include "engine/lang/FuncBase.h"

namespace lang {

// Owning holder of one function object. Copying clones the held object,
// moving transfers it, destroying deletes it. It fits std::function<void()>,
// which is how posted calls carry it.
class Functor {
public:
    // An empty holder; calling it throws std::bad_function_call.
    Functor() noexcept : m_f(nullptr) {}

    // Takes ownership of a heap-allocated function object.
    explicit Functor(FuncBase* f) noexcept : m_f(f) {}

    // Holds a copy of any callable (a lambda with its captures).
    template <class L, class D = std::decay_t<L>,
              class = std::enable_if_t<!std::is_same_v<D, Functor> && !std::is_convertible_v<D, FuncBase*> &&
                                       std::is_invocable_v<D&>>>
    Functor(L&& l) : m_f(new Func1<void, void (*)(D&), D>(&Functor::invoke<D>, std::forward<L>(l))) {}

    Functor(const Functor& o) : m_f(o.m_f ? o.m_f->clone() : nullptr) {}
    Functor(Functor&& o) noexcept : m_f(o.m_f) { o.m_f = nullptr; }
    Functor& operator=(const Functor& o) {
        if (this != &o) {
            FuncBase* copy = o.m_f ? o.m_f->clone() : nullptr;
            delete m_f;
            m_f = copy;
        }
        return *this;
    }
    Functor& operator=(Functor&& o) noexcept {
        if (this != &o) {
            delete m_f;
            m_f = o.m_f;
            o.m_f = nullptr;
        }
        return *this;
    }
    ~Functor() { delete m_f; }

    // Invokes the held function object.
    void operator()() const {
        if (!m_f) throw std::bad_function_call();
        m_f->invoke();
    }

    explicit operator bool() const noexcept { return m_f != nullptr; }
    FuncBase* get() const noexcept { return m_f; }

    // Calls a stored callable; the F of a lambda's function object.
    template <class L>
    static void invoke(L& l) {
        l();
    }

private:
    FuncBase* m_f;
};

// A Functor binding f to copies of the values: a member function with the
// object (pointer or copy) first, or a free function with its arguments.
template <class F, class... V>
Functor makeFunctor(F f, V&&... values) {
    constexpr std::size_t n = sizeof...(V);
    static_assert(n >= 1 && n <= 6, "a function object binds 1 to 6 values");
    if constexpr (n == 1) {
        return Functor(new Func1<void, F, std::decay_t<V>...>(f, std::forward<V>(values)...));
    } else if constexpr (n == 2) {
        return Functor(new Func2<void, F, std::decay_t<V>...>(f, std::forward<V>(values)...));
    } else if constexpr (n == 3) {
        return Functor(new Func3<void, F, std::decay_t<V>...>(f, std::forward<V>(values)...));
    } else if constexpr (n == 4) {
        return Functor(new Func4<void, F, std::decay_t<V>...>(f, std::forward<V>(values)...));
    } else if constexpr (n == 5) {
        return Functor(new Func5<void, F, std::decay_t<V>...>(f, std::forward<V>(values)...));
    } else {
        return Functor(new Func6<void, F, std::decay_t<V>...>(f, std::forward<V>(values)...));
    }
}

}  // namespace lang
