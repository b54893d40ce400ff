#pragma once

#include <string>
#include <vector>

namespace net {

// The answer to one HTTP request.
struct HttpResponse {
    // The HTTP status code; 0 only while a request runs or after it failed.
    int status = 0;
    // The body's bytes; empty when a write function took them.
    std::string body;
    // The URL of the answer after redirects.
    std::string url;
    // One line per header field of the final answer: name, ": ", value.
    std::vector<std::string> headers;
    // The cookies that apply to `url` after the answer, one line each:
    // domain, "TRUE", path, "TRUE"/"FALSE" (secure), expiry (seconds since
    // 1970, empty without one), name, value, joined by tabs.
    std::vector<std::string> cookies;
};

}  // namespace net
