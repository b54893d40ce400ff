#pragma once

#include <utility>

#include "engine/lang/FuncBase.h"

namespace lang {

// A call of F with 2 values bound by copy; R is the callee's result type,
// which is discarded.
template <class R, class F, class A1, class A2>
class Func2 : public FuncBase {
public:
    template <class G, class V1, class V2>
    Func2(G&& f, V1&& a1, V2&& a2)
        : m_f(std::forward<G>(f)), m_a1(std::forward<V1>(a1)), m_a2(std::forward<V2>(a2)) {}

    void invoke() override { callFunc(m_f, m_a1, m_a2); }
    FuncBase* clone() const override { return new Func2(*this); }

private:
    F m_f;
    A1 m_a1;
    A2 m_a2;
};

}  // namespace lang
