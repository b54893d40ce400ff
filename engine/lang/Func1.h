#pragma once

#include <utility>

#include "engine/lang/FuncBase.h"

namespace lang {

// A call of F with value bound by copy; R is the callee's result type,
// which is discarded.
template <class R, class F, class A1>
class Func1 : public FuncBase {
public:
    template <class G, class V1>
    Func1(G&& f, V1&& a1) : m_f(std::forward<G>(f)), m_a1(std::forward<V1>(a1)) {}

    void invoke() override { callFunc(m_f, m_a1); }
    FuncBase* clone() const override { return new Func1(*this); }

private:
    F m_f;
    A1 m_a1;
};

}  // namespace lang
