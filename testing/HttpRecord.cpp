/*
 * Looks up the fields of a recorded request by linear search, ignoring case for headers but not
 * for parameters.
 */
#include "testing/HttpRecord.h"

#include <strings.h>

namespace testing_support {

std::string HttpRecord::header(const std::string& name) const {
    for (const auto& [n, v] : headers)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
    // A missing header and one with an empty value look the same here; hasHeader() tells them
    // apart.
    return std::string();
}

bool HttpRecord::hasHeader(const std::string& name) const {
    return headerCount(name) > 0;
}

size_t HttpRecord::headerCount(const std::string& name) const {
    size_t count = 0;
    for (const auto& entry : headers)
        if (strcasecmp(entry.first.c_str(), name.c_str()) == 0) ++count;
    return count;
}

std::string HttpRecord::param(const std::string& name) const {
    for (const auto& [n, v] : params)
        if (n == name) return v;
    return std::string();
}

}  // namespace testing_support
