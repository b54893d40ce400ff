/*
 * Turns each cloud HTTP operation into one freshly built request: prepare sets the redirect check,
 * time-out, body limit and header lines, then the public method adds what is its own and executes
 * the request on the calling thread. The shorter get goes through the longer one with empty
 * functions, so both take the same path. The one member is a constant, so concurrent calls share
 * nothing that changes.
 */
#include "cloud/core/CloudNetworkAccessProxy.h"

#include "cloud/core/TokenTransport.h"

namespace qcs {

CloudNetworkAccessProxy::CloudNetworkAccessProxy(uint64_t maxAnswerBytes)
    : m_maxAnswerBytes(maxAnswerBytes) {}

lang::Ptr<net::HttpRequest> CloudNetworkAccessProxy::prepare(const std::string& url, bool hasBody,
                                                             const std::set<std::string>& headers,
                                                             int timeout) const {
    // The redirect check runs after prepare has returned, so it holds copies: a reference to
    // hasBody would dangle by then.
    lang::Ptr<net::HttpRequest> request(new net::HttpRequest());
    // The HTTP layer drops the header lines on another origin, but a 307 or
    // 308 would still carry the body there, and the other host's answer
    // would be taken for the cloud's.
    request->setRedirectCheck(
        [url, hasBody](const std::string& next) { return mayFollowRedirect(url, next, hasBody); });
    // Zero or a negative value leaves the request's time-out as it was constructed.
    if (timeout > 0) request->setTimeout(timeout);
    // With the default limit this is 32 << 20 = 33554432 bytes.
    request->setMaxBodySize(m_maxAnswerBytes);
    for (const std::string& line : headers) request->setHeader(line);
    return request;
}

net::HttpResponse CloudNetworkAccessProxy::get(const std::string& url, const std::set<std::string>& headers,
                                               int timeout) {
    return get(url, headers, timeout, ProgressFunction(), WriteFunction());
}

net::HttpResponse CloudNetworkAccessProxy::get(const std::string& url, const std::set<std::string>& headers,
                                               int timeout, const ProgressFunction& progress,
                                               const WriteFunction& write) {
    lang::Ptr<net::HttpRequest> request = prepare(url, false, headers, timeout);
    if (progress) request->setProgressFunction(progress);
    // Without a write function the body is collected in memory, where the limit set by prepare
    // applies.
    if (write) request->setWriteFunction(write);
    return request->executeGet(url);
}

net::HttpResponse CloudNetworkAccessProxy::post(const std::string& url, const std::string& body,
                                                const std::set<std::string>& headers, int timeout) {
    // hasBody is true even when body is empty, so the redirect rule depends on the method and not
    // on the length.
    return prepare(url, true, headers, timeout)->executePost(url, body);
}

net::HttpResponse CloudNetworkAccessProxy::del(const std::string& url, const std::set<std::string>& headers,
                                               int timeout) {
    return prepare(url, false, headers, timeout)->executeDelete(url);
}

}  // namespace qcs
