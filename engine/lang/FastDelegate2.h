#pragma once

#include "engine/lang/DelegateCall.h"

namespace lang {

// Delegate of 2 arguments returning R (argument types first, result last).
template <class A1, class A2, class R = void>
class FastDelegate2 : public DelegateCall<R, A1, A2> {
public:
    using DelegateCall<R, A1, A2>::DelegateCall;
};

}  // namespace lang
