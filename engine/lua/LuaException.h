#pragma once

#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"

namespace lua {

// The one exception of the Lua binding: script errors, failed type checks,
// chunks that do not compile.
class LuaException : public lang::Exception {
public:
    explicit LuaException(const lang::Format& message) : lang::Exception(message) {}
};

}  // namespace lua
