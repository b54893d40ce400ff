#pragma once

#include "engine/lang/DelegateCall.h"

namespace lang {

// Delegate of 4 arguments returning R (argument types first, result last).
template <class A1, class A2, class A3, class A4, class R = void>
class FastDelegate4 : public DelegateCall<R, A1, A2, A3, A4> {
public:
    using DelegateCall<R, A1, A2, A3, A4>::DelegateCall;
};

}  // namespace lang
