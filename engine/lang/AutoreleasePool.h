#pragma once

#include "engine/lang/Object.h"

namespace lang {

// The scope in which the platform collects autoreleased objects. Linux has no
// such service, so the pool is an empty scope object; it is kept so that
// thread bodies and the process entry read the same on every platform.
class AutoreleasePool : public Object {
public:
    AutoreleasePool() = default;
    ~AutoreleasePool() override = default;
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;
};

}  // namespace lang
