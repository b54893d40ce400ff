#pragma once

#include "engine/lang/Exception.h"

namespace lang {

// Ends a thread's body quietly.
class ThreadInterruptedException : public Exception {
public:
    ThreadInterruptedException() = default;
    explicit ThreadInterruptedException(const Format& message) : Exception(message) {}
};

}  // namespace lang
