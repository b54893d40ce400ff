#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace lang::analytics {

// A named fact with string parameters, stamped with the wall-clock time.
// An ordinary copyable value: listeners may keep copies.
struct Event {
    int64_t time = 0;  // milliseconds since 1 January 1970
    std::string name;
    std::map<std::string, std::string> parameters;  // sorted by key
};

}  // namespace lang::analytics
