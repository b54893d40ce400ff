/*
 * Lets a delegate type be written as a function signature. The signature is split into result and
 * argument types, ByArity picks a base class by the number of arguments, and the delegate inherits
 * that base's constructors, storage and call operator. makeDelegate works the other way, deducing
 * the signature from the pointer it is given.
 */
#pragma once

#include "engine/lang/DelegateCall.h"
#include "engine/lang/FastDelegate0.h"
#include "engine/lang/FastDelegate1.h"
#include "engine/lang/FastDelegate2.h"
#include "engine/lang/FastDelegate3.h"
#include "engine/lang/FastDelegate4.h"

namespace lang {

namespace delegate_detail {
// Used for five or more arguments; the specializations below take zero to four.
template <class R, class... A>
struct ByArity {
    using type = DelegateCall<R, A...>;
};
template <class R>
struct ByArity<R> {
    using type = FastDelegate0<R>;
};
template <class R, class A1>
struct ByArity<R, A1> {
    using type = FastDelegate1<A1, R>;
};
// The result moves from first to last place: int(const char*, size_t) arrives as (int, const
// char*, size_t) and leaves as (const char*, size_t, int).
template <class R, class A1, class A2>
struct ByArity<R, A1, A2> {
    using type = FastDelegate2<A1, A2, R>;
};
template <class R, class A1, class A2, class A3>
struct ByArity<R, A1, A2, A3> {
    using type = FastDelegate3<A1, A2, A3, R>;
};
template <class R, class A1, class A2, class A3, class A4>
struct ByArity<R, A1, A2, A3, A4> {
    using type = FastDelegate4<A1, A2, A3, A4, R>;
};
}  // namespace delegate_detail

// A delegate declared by its signature: FastDelegate<int(const char*, size_t)>.
template <class Signature>
class FastDelegate;

template <class R, class... A>
class FastDelegate<R(A...)> : public delegate_detail::ByArity<R, A...>::type {
public:
    using Base = typename delegate_detail::ByArity<R, A...>::type;
    using Base::Base;
};

// A delegate for (object, member function), its signature deduced.
template <class X, class Y, class R, class... A>
FastDelegate<R(A...)> makeDelegate(Y* object, R (X::*method)(A...)) noexcept {
    // X may be a base of Y; the constructor converts the object pointer to X* before storing it.
    return FastDelegate<R(A...)>(object, method);
}
template <class X, class Y, class R, class... A>
FastDelegate<R(A...)> makeDelegate(const Y* object, R (X::*method)(A...) const) noexcept {
    return FastDelegate<R(A...)>(object, method);
}
template <class R, class... A>
FastDelegate<R(A...)> makeDelegate(R (*function)(A...)) noexcept {
    return FastDelegate<R(A...)>(function);
}

}  // namespace lang
