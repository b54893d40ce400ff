#pragma once

#include <cstring>
#include <utility>

#include "engine/lang/DelegateMemento.h"

namespace lang {

// The common part of the delegates: a non-owning (object, member function)
// pair, or a free function, called as R(A...). The bound object must
// outlive every call; copying a delegate copies three words.
template <class R, class... A>
class DelegateCall : public DelegateMemento {
public:
    using FunctionPointer = R (*)(A...);

    DelegateCall() noexcept = default;
    DelegateCall(std::nullptr_t) noexcept {}

    template <class X, class Y>
    DelegateCall(Y* object, R (X::*method)(A...)) noexcept {
        bind(object, method);
    }
    template <class X, class Y>
    DelegateCall(const Y* object, R (X::*method)(A...) const) noexcept {
        bind(object, method);
    }
    DelegateCall(FunctionPointer function) noexcept { bind(function); }

    template <class X, class Y>
    void bind(Y* object, R (X::*method)(A...)) noexcept {
        // Convert first, so the stored pointer is the one the method expects.
        setObject(reinterpret_cast<GenericClass*>(static_cast<X*>(object)));
        setMethod(method);
    }
    template <class X, class Y>
    void bind(const Y* object, R (X::*method)(A...) const) noexcept {
        setObject(reinterpret_cast<GenericClass*>(const_cast<X*>(static_cast<const X*>(object))));
        setMethod(method);
    }
    // A free function is kept in the object word and called through this
    // class's own InvokeStaticFunction, so every call has the same form.
    void bind(FunctionPointer function) noexcept {
        if (!function) {
            clearAll();
            return;
        }
        static_assert(sizeof(FunctionPointer) == sizeof(GenericClass*), "function pointers must fit a word");
        GenericClass* word;
        std::memcpy(&word, &function, sizeof word);
        setObject(word);
        setMethod(&DelegateCall::InvokeStaticFunction);
    }

    void clear() noexcept { clearAll(); }
    explicit operator bool() const noexcept { return !empty(); }
    bool operator!() const noexcept { return empty(); }

    // Calls the bound member or function. An empty delegate must not be called.
    R operator()(A... args) const {
        using Generic = R (GenericClass::*)(A...);
        return (object()->*(this->template method<Generic>()))(std::forward<A>(args)...);
    }

private:
    // Runs with `this` holding the free function's address, which is only
    // copied out, never dereferenced.
    R InvokeStaticFunction(A... args) {
        const void* self = this;
        FunctionPointer function;
        std::memcpy(&function, &self, sizeof function);
        return function(std::forward<A>(args)...);
    }
};

}  // namespace lang
