#pragma once

#include <set>
#include <string>

namespace qcs {

// What a request body contributes: its bytes and the header lines that
// describe them.
class Body {
public:
    virtual ~Body() = default;
    virtual std::set<std::string> getHeaders() const = 0;
    virtual std::string getData() const = 0;
};

}  // namespace qcs
