#pragma once

#include <functional>

namespace lang {

// A packaged call with copies of its arguments, run later and possibly on
// another thread. Each instance has exactly one owner (see lang::Functor).
class FuncBase {
public:
    FuncBase() = default;
    FuncBase(const FuncBase&) = default;
    FuncBase& operator=(const FuncBase&) = default;

    // Performs the packaged call.
    virtual void invoke() = 0;
    // A new heap copy of the same dynamic type, every bound value copied.
    virtual FuncBase* clone() const = 0;
    virtual ~FuncBase() = default;
};

// Performs a packaged call: a member function on the object (or pointer) held
// as the first value, or a free function with the values. The values are
// passed as lvalues, so a by-value parameter gets a copy (the stored value
// stays intact for the next call) and a by-reference parameter refers to the
// stored value. Stored values convert to the declared parameter types here
// (a text pointer to a string, a raw pointer to a lang::Ptr).
template <class F, class... A>
inline void callFunc(F& f, A&... values) {
    std::invoke(f, values...);
}

}  // namespace lang
