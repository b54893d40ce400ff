#pragma once

#include "engine/lang/DelegateCall.h"

namespace lang {

// Delegate of 3 arguments returning R (argument types first, result last).
template <class A1, class A2, class A3, class R = void>
class FastDelegate3 : public DelegateCall<R, A1, A2, A3> {
public:
    using DelegateCall<R, A1, A2, A3>::DelegateCall;
};

}  // namespace lang
