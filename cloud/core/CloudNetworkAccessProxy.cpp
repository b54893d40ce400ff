#include "cloud/core/CloudNetworkAccessProxy.h"

namespace qcs {

CloudNetworkAccessProxy::CloudNetworkAccessProxy(uint64_t maxAnswerBytes)
    : m_maxAnswerBytes(maxAnswerBytes) {}

lang::Ptr<net::HttpRequest> CloudNetworkAccessProxy::prepare(const std::set<std::string>& headers,
                                                             int timeout) const {
    lang::Ptr<net::HttpRequest> request(new net::HttpRequest());
    if (timeout > 0) request->setTimeout(timeout);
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
    lang::Ptr<net::HttpRequest> request = prepare(headers, timeout);
    if (progress) request->setProgressFunction(progress);
    if (write) request->setWriteFunction(write);
    return request->executeGet(url);
}

net::HttpResponse CloudNetworkAccessProxy::post(const std::string& url, const std::string& body,
                                                const std::set<std::string>& headers, int timeout) {
    return prepare(headers, timeout)->executePost(url, body);
}

net::HttpResponse CloudNetworkAccessProxy::del(const std::string& url, const std::set<std::string>& headers,
                                               int timeout) {
    return prepare(headers, timeout)->executeDelete(url);
}

}  // namespace qcs
