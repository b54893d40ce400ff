#pragma once

#include <utility>

#include "engine/lang/FuncBase.h"

namespace lang {

// A call of F with 3 values bound by copy; R is the callee's result type,
// which is discarded.
template <class R, class F, class A1, class A2, class A3>
class Func3 : public FuncBase {
public:
    template <class G, class V1, class V2, class V3>
    Func3(G&& f, V1&& a1, V2&& a2, V3&& a3)
        : m_f(std::forward<G>(f)),
          m_a1(std::forward<V1>(a1)),
          m_a2(std::forward<V2>(a2)),
          m_a3(std::forward<V3>(a3)) {}

    void invoke() override { callFunc(m_f, m_a1, m_a2, m_a3); }
    FuncBase* clone() const override { return new Func3(*this); }

private:
    F m_f;
    A1 m_a1;
    A2 m_a2;
    A3 m_a3;
};

}  // namespace lang
