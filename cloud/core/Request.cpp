/*
 * Keeps the parts of a call in a RequestImpl and joins address and parameters only when getUrl is
 * called. So setUrl may come before or after addParameter, and the pairs stay unencoded until
 * then.
 */
#include "cloud/core/Request.h"

#include "cloud/core/Body.h"
#include "cloud/core/Parameters.h"
#include "cloud/core/RequestImpl.h"

namespace qcs {

Request::Request(const std::string& url) : m_impl(new RequestImpl()) {
    m_impl->url = url;
}

// Copies the RequestImpl itself, not the pointer, so that a change to one request never shows in
// the other.
Request::Request(const Request& other) : m_impl(new RequestImpl(*other.m_impl)) {}

Request& Request::operator=(const Request& other) {
    if (this != &other) *m_impl = *other.m_impl;
    return *this;
}

Request::~Request() = default;

void Request::addParameter(const std::pair<std::string, std::string>& parameter) {
    m_impl->parameters.push_back(parameter);
}

void Request::addHeader(const std::string& line) {
    m_impl->headers.insert(line);
}

void Request::setBody(const Body& body) {
    std::set<std::string> lines = body.getHeaders();
    m_impl->headers.insert(lines.begin(), lines.end());
    // A second setBody extends the text: "ab" and then "cd" gives "abcd".
    m_impl->body += body.getData();
}

void Request::setUrl(const std::string& url) {
    m_impl->url = url;
}

void Request::setTimeout(int milliseconds) {
    m_impl->timeout = milliseconds;
}

std::string Request::getUrl() const {
    return appendQueryString(m_impl->url, m_impl->parameters);
}

std::string Request::getBody() const {
    return m_impl->body;
}

const std::set<std::string>& Request::getHeaders() const {
    return m_impl->headers;
}

int Request::getTimeout() const {
    return m_impl->timeout;
}

}  // namespace qcs
