/*
 * Settles a request's time-out and passes it to the NetworkAccessProxy call that fits its method.
 * Both get and post go through execute, which wraps perform and turns whatever it throws into a
 * CloudServiceException, so callers have one exception type to handle. The default time-out is the
 * only member that changes after construction, and it is atomic.
 */
#include "cloud/core/HttpClient.h"

#include <exception>
#include <string>

#include "cloud/core/CloudNetworkAccessProxy.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/Request.h"
#include "engine/net/HttpRequestException.h"

namespace qcs {

// A function-local static is initialised once even when threads race, and it also works when a
// static initialiser elsewhere calls this first.
HttpClient* HttpClient::instance() {
    // Leaked on purpose: a detached worker may still call it during exit.
    static HttpClient* const client = new HttpClient(std::make_unique<CloudNetworkAccessProxy>());
    return client;
}

namespace {
// Makes the process-wide client before main, as the cloud core's start-up step.
[[maybe_unused]] HttpClient* const g_madeAtStartup = HttpClient::instance();
}  // namespace

HttpClient::HttpClient(std::unique_ptr<NetworkAccessProxy> proxy) : m_proxy(std::move(proxy)) {}

void HttpClient::setDefaultTimeout(int milliseconds) {
    // Relaxed order is enough, as the number guards no other data.
    m_defaultTimeout.store(milliseconds <= 0 ? FALLBACK_TIMEOUT_MS : milliseconds, std::memory_order_relaxed);
}

int HttpClient::getDefaultTimeout() const {
    return m_defaultTimeout.load(std::memory_order_relaxed);
}

net::HttpResponse HttpClient::perform(int method, const Request& request, const ProgressFunction& progress,
                                      const WriteFunction& write) {
    int timeout = request.getTimeout();
    // A request with 5000 keeps 5000. One with 0 takes the default, such as 30000 after
    // setDefaultTimeout(-1), or stays 0 when no default was ever set.
    if (timeout == 0) {
        const int fallback = getDefaultTimeout();
        timeout = fallback >= 1 ? fallback : 0;
    }
    const std::string url = request.getUrl();
    const std::set<std::string>& headers = request.getHeaders();
    switch (method) {
        case GET:
            // Either function alone selects this overload, so the other one may be passed on
            // empty.
            if (progress || write) return m_proxy->get(url, headers, timeout, progress, write);
            return m_proxy->get(url, headers, timeout);
        case POST:
        case PUT:
            return m_proxy->post(url, request.getBody(), headers, timeout);
        case DELETE:
            return m_proxy->del(url, headers, timeout);
        default:
            throw CloudServiceException("Unknown HTTP method " + std::to_string(method));
    }
}

net::HttpResponse HttpClient::execute(int method, const Request& request, const ProgressFunction& progress,
                                      const WriteFunction& write) {
    try {
        return perform(method, request, progress, write);
    } catch (const CloudServiceException&) {
        // Rethrown unchanged; without this handler a later one would wrap the exception again and
        // replace its message.
        throw;
    } catch (const net::HttpRequestException& e) {
        throw CloudServiceException(std::string("HTTP Exception: ") + e.getMessage().format());
    } catch (const std::exception& e) {
        throw CloudServiceException(std::string("Standard exception: ") + e.what());
    } catch (...) {
        throw CloudServiceException("Unknown exception");
    }
}

net::HttpResponse HttpClient::get(const Request& request, const ProgressFunction& progress,
                                  const WriteFunction& write) {
    return execute(GET, request, progress, write);
}

net::HttpResponse HttpClient::post(const Request& request, int put) {
    // put is a flag and not a Method value: passing the enum's PUT, which is 2, selects POST.
    return execute(put == 1 ? PUT : POST, request, ProgressFunction(), WriteFunction());
}

}  // namespace qcs
