#pragma once

#include "engine/lang/Format.h"
#include "engine/lang/Throwable.h"

namespace lang {

// The general exception: failures throw this unless a more specific class
// is named for them.
class Exception : public Throwable {
public:
    Exception() = default;
    explicit Exception(const Format& message) : Throwable(message) {}
};

}  // namespace lang
