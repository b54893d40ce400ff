#pragma once

#include "engine/lang/Exception.h"

namespace lang {

// A malformed message pattern.
class FormatException : public Exception {
public:
    FormatException() = default;
    explicit FormatException(const Format& message) : Exception(message) {}
};

}  // namespace lang
