#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qcs {

// The fields of one qcs::Request.
struct RequestImpl {
    std::string url;
    // Query parameters in the order they were added; names may repeat.
    std::vector<std::pair<std::string, std::string>> parameters;
    // Complete header lines ("Name: value"), unique, in ascending byte order.
    std::set<std::string> headers;
    std::string body;
    // Milliseconds; 0: the HTTP client's default applies.
    int timeout = 0;
};

}  // namespace qcs
