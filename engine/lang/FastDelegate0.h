#pragma once

#include "engine/lang/DelegateCall.h"

namespace lang {

// Delegate of no arguments returning R (argument types first, result last).
template <class R = void>
class FastDelegate0 : public DelegateCall<R> {
public:
    using DelegateCall<R>::DelegateCall;
};

}  // namespace lang
