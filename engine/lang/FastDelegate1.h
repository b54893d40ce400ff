#pragma once

#include "engine/lang/DelegateCall.h"

namespace lang {

// Delegate of one argument returning R (argument types first, result last).
template <class A1, class R = void>
class FastDelegate1 : public DelegateCall<R, A1> {
public:
    using DelegateCall<R, A1>::DelegateCall;
};

}  // namespace lang
