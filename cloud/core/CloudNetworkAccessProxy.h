#pragma once

#include <cstdint>

#include "cloud/core/NetworkAccessProxy.h"

namespace qcs {

// Performs every operation with one net::HttpRequest of its own; keeps no
// state between calls, so any thread may use it at any time. A POST follows
// no redirect; a GET or DELETE only one within its URL's origin.
class CloudNetworkAccessProxy : public NetworkAccessProxy {
public:
    // Answers collected in memory may hold at most this many body bytes; a
    // larger one fails as a transport failure. Downloads that go to a write
    // function are not limited.
    static constexpr uint64_t MAX_ANSWER_BYTES = uint64_t(32) << 20;

    explicit CloudNetworkAccessProxy(uint64_t maxAnswerBytes = MAX_ANSWER_BYTES);

    net::HttpResponse get(const std::string& url, const std::set<std::string>& headers, int timeout) override;
    net::HttpResponse get(const std::string& url, const std::set<std::string>& headers, int timeout,
                          const ProgressFunction& progress, const WriteFunction& write) override;
    net::HttpResponse post(const std::string& url, const std::string& body,
                           const std::set<std::string>& headers, int timeout) override;
    net::HttpResponse del(const std::string& url, const std::set<std::string>& headers, int timeout) override;

private:
    // A request with the time-out (when above 0), every header line set,
    // and the cloud's redirect rule for url (mayFollowRedirect).
    lang::Ptr<net::HttpRequest> prepare(const std::string& url, bool hasBody, const std::set<std::string>& headers,
                                        int timeout) const;

    const uint64_t m_maxAnswerBytes;
};

}  // namespace qcs
