/*
 * Forwards every call to the Impl object. The setters only store values there, so they must be
 * called before the execute call they are meant for, and they stay set for later requests on the
 * same object.
 */
#include "engine/net/HttpRequest.h"

#include "engine/net/HttpRequestImpl.h"

namespace net {

HttpRequest::HttpRequest() : m_impl(new Impl()) {}

HttpRequest::~HttpRequest() = default;

// A float holds whole milliseconds exactly up to 16,777,216, about 4.6 hours; longer times may be
// rounded.
void HttpRequest::setTimeout(int milliseconds) {
    m_impl->timeout = static_cast<float>(milliseconds);
}

void HttpRequest::setHeader(const std::string& line) {
    m_impl->setHeader(line);
}

void HttpRequest::setProgressFunction(const ProgressFunction& function) {
    m_impl->progressFunction = function;
}

void HttpRequest::setWriteFunction(const WriteFunction& function) {
    m_impl->writeFunction = function;
}

// Shared ownership keeps the flag alive while this request holds it, even if the caller lets go
// first.
void HttpRequest::setCancelFlag(std::shared_ptr<const std::atomic<bool>> flag) {
    m_impl->cancelFlag = std::move(flag);
}

void HttpRequest::setCaFile(const std::string& path) {
    m_impl->caFile = path;
}

void HttpRequest::setMaxBodySize(uint64_t bytes) {
    m_impl->maxBodySize = bytes;
}

void HttpRequest::setRedirectCheck(RedirectCheck check) {
    m_impl->redirectCheck = std::move(check);
}

HttpResponse HttpRequest::executeGet(const std::string& url) {
    return m_impl->executeRequest(url, Impl::GET, std::string());
}

HttpResponse HttpRequest::executePost(const std::string& url, const std::string& body) {
    return m_impl->executeRequest(url, Impl::POST, body);
}

HttpResponse HttpRequest::executeDelete(const std::string& url) {
    return m_impl->executeRequest(url, Impl::DELETE, std::string());
}

}  // namespace net
