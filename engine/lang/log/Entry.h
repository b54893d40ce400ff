#pragma once

#include <cstdint>
#include <string>

namespace lang::log {

// One log record as handed to the sinks. It lives on the writer's stack for
// the duration of one write; a sink that keeps anything copies it.
struct Entry {
    int64_t time = 0;                // milliseconds since 1 January 1970 (wall clock)
    const char* file = nullptr;      // the caller's source file (a literal; not copied)
    const char* function = nullptr;  // the caller's function name (a literal; not copied)
    int32_t line = 0;
    int32_t level = 0;
    std::string message;
    std::string tag;
};

}  // namespace lang::log
