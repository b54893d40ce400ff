#pragma once

#include <atomic>
#include <memory>

#include "cloud/core/NetworkAccessProxy.h"
#include "engine/net/HttpResponse.h"

namespace qcs {

class Request;

// The HTTP client of the cloud subsystems: performs a qcs::Request by method
// and turns every failure of the HTTP layer into qcs::CloudServiceException
// (code -1). An answer with any status is returned, not thrown. Any thread
// may call any operation at any time.
class HttpClient {
public:
    using ProgressFunction = NetworkAccessProxy::ProgressFunction;
    using WriteFunction = NetworkAccessProxy::WriteFunction;

    enum Method { GET = 0, POST = 1, PUT = 2, DELETE = 3 };

    // The time-out that setDefaultTimeout stores for 0 or less.
    static constexpr int FALLBACK_TIMEOUT_MS = 30000;

    // The process-wide client, made before main and never destroyed, so that
    // detached workers may still use it while the process exits.
    static HttpClient* instance();

    // A client of its own over proxy (tests); the process uses instance().
    explicit HttpClient(std::unique_ptr<NetworkAccessProxy> proxy);
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // 0 or less stores FALLBACK_TIMEOUT_MS; any other value is kept.
    void setDefaultTimeout(int milliseconds);
    // 0 until the first setDefaultTimeout: requests without a time-out of
    // their own then keep the HTTP layer's.
    int getDefaultTimeout() const;

    // The request's URL (with its query) for every method, its header lines,
    // and its time-out (or the default when it has none). GET sends no body;
    // POST and PUT send the body with the POST method; DELETE sends none.
    net::HttpResponse execute(int method, const Request& request, const ProgressFunction& progress,
                              const WriteFunction& write);
    net::HttpResponse get(const Request& request, const ProgressFunction& progress = ProgressFunction(),
                          const WriteFunction& write = WriteFunction());
    // PUT when put is 1, otherwise POST.
    net::HttpResponse post(const Request& request, int put = 0);

private:
    net::HttpResponse perform(int method, const Request& request, const ProgressFunction& progress,
                              const WriteFunction& write);

    std::unique_ptr<NetworkAccessProxy> m_proxy;
    // Written from the main thread while workers read it.
    std::atomic<int> m_defaultTimeout{0};
};

}  // namespace qcs
