#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// One request as the loopback test server received it.
struct HttpRecord {
    std::string method;
    std::string path;   // without the query
    std::string query;  // the raw text after "?", empty when there is none
    // Decoded query parameters in name order, then the parts of a
    // multipart form (name and content) in the order received.
    std::vector<std::pair<std::string, std::string>> params;
    // Header fields in name order; names keep the sender's case.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first value of a header (names compared without case), or "".
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
    // How many fields of that name arrived.
    size_t headerCount(const std::string& name) const;
    // The first value of a parameter, or "".
    std::string param(const std::string& name) const;
};

}  // namespace testing_support
