#include "engine/net/HttpRequestImpl.h"

#include <curl/curl.h>

#include "engine/lang/String.h"
#include "engine/net/CurlShare.h"
#include "engine/net/CurlTransfer.h"
#include "engine/net/HttpRequestException.h"

namespace net {

namespace {

constexpr float kDefaultTimeoutMs = 60000;

const char* methodName(HttpRequest::Impl::RequestType type) {
    switch (type) {
        case HttpRequest::Impl::POST:
            return "POST";
        case HttpRequest::Impl::PUT:
            return "PUT";
        case HttpRequest::Impl::DELETE:
            return "DELETE";
        default:
            return "GET";
    }
}

// Control characters are shown escaped, so a refused line cannot split a log line.
std::string printable(const std::string& line) {
    std::string out;
    for (unsigned char c : line) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\0')
            out += "\\0";
        else
            out += static_cast<char>(c);
    }
    return out;
}

struct EasyHandle {
    CURL* curl = nullptr;
    ~EasyHandle() {
        if (curl) curl_easy_cleanup(curl);
    }
};

}  // namespace

HttpRequest::Impl::Impl() = default;

HttpRequest::Impl::~Impl() = default;

void HttpRequest::Impl::setHeader(const std::string& line) {
    size_t colon = line.find(':');
    // The text names the header, never its value: a value is often a token,
    // and this text reaches log lines.
    if (colon == std::string::npos)
        throw HttpRequestException(lang::Format("Malformed header {0}", "without a colon"));
    // A line break would let the value start a header (or a request) of its own.
    if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw HttpRequestException(lang::Format("Malformed header {0}", printable(line.substr(0, colon))));
    headers[lang::toLowerCase(line.substr(0, colon))] = line.substr(colon + 1);
}

HttpResponse HttpRequest::Impl::executeRequest(const std::string& url, RequestType type,
                                               const std::string& body) {
    HttpResponse response;
    executeRequestSynchronously(url, type, body, response);
    if (response.status == 200 && response.body.empty() && response.headers.empty())
        throw HttpRequestException(
            lang::Format("HTTP response with status 200-OK but no headers and no body"));
    return response;
}

void HttpRequest::Impl::executeRequestSynchronously(const std::string& url, RequestType type,
                                                    const std::string& body, HttpResponse& response) {
    CurlShare::handle();  // curl_global_init before the first easy handle

    CurlTransfer::Options options;
    options.url = url;
    options.method = methodName(type);
    options.body = &body;
    options.headers = &headers;
    options.timeoutMs = static_cast<long>(timeout > 0 ? timeout : kDefaultTimeoutMs);
    if (options.timeoutMs <= 0) options.timeoutMs = 1;
    options.progress = progressFunction;
    options.write = writeFunction;
    options.cancel = cancelFlag.get();
    options.caFile = caFile;
    options.maxBodySize = maxBodySize;
    options.redirectCheck = &redirectCheck;

    std::string error;
    // A handle per transfer, as the platform makes an operation per request:
    // its connection closes with it, so no request finds a connection the
    // server has meanwhile dropped.
    EasyHandle handle;
    handle.curl = curl_easy_init();
    if (!handle.curl) throw HttpRequestException(lang::Format("Unable to create a URL Connection"));
    CurlTransfer::run(handle.curl, options, response, error);
    if (response.status == 0)
        throw HttpRequestException(lang::Format("{0}", error.empty() ? "The HTTP connection failed" : error));
}

}  // namespace net
