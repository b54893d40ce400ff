#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/lang/Object.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"

namespace net {

// The state of an HttpRequest and the request logic over the curl transfer.
class HttpRequest::Impl : public lang::Object {
public:
    enum RequestType { GET = 0, POST = 1, PUT = 2, DELETE = 3 };

    Impl();
    ~Impl() override;

    void setHeader(const std::string& line);

    // One request; throws HttpRequestException on a transport failure and
    // on a 200 answer without header lines and without body.
    HttpResponse executeRequest(const std::string& url, RequestType type, const std::string& body);
    // Fills `response`; its status stays 0 when the transfer failed, and
    // then HttpRequestException carries the reason.
    void executeRequestSynchronously(const std::string& url, RequestType type, const std::string& body,
                                     HttpResponse& response);

    float timeout = 0;                           // milliseconds; 0: 60,000
    std::map<std::string, std::string> headers;  // names lower-case
    ProgressFunction progressFunction;
    WriteFunction writeFunction;
    std::shared_ptr<const std::atomic<bool>> cancelFlag;
    std::string caFile;
    uint64_t maxBodySize = DEFAULT_MAX_BODY_SIZE;
    RedirectCheck redirectCheck;
};

}  // namespace net
