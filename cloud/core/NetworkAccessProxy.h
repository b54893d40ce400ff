#pragma once

#include <set>
#include <string>

#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"

namespace qcs {

// One blocking transfer per operation. Every answer is returned whatever its
// status; transport failures throw net::HttpRequestException. There is no
// PUT: the client sends a PUT with post.
class NetworkAccessProxy {
public:
    using ProgressFunction = net::HttpRequest::ProgressFunction;
    using WriteFunction = net::HttpRequest::WriteFunction;

    // Time-outs in milliseconds; 0 or less leaves the HTTP layer's own.
    virtual net::HttpResponse get(const std::string& url, const std::set<std::string>& headers,
                                  int timeout) = 0;
    virtual net::HttpResponse get(const std::string& url, const std::set<std::string>& headers, int timeout,
                                  const ProgressFunction& progress, const WriteFunction& write) = 0;
    virtual net::HttpResponse post(const std::string& url, const std::string& body,
                                   const std::set<std::string>& headers, int timeout) = 0;
    virtual net::HttpResponse del(const std::string& url, const std::set<std::string>& headers,
                                  int timeout) = 0;
    virtual ~NetworkAccessProxy() = default;
};

}  // namespace qcs
