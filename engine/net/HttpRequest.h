#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/lang/FastDelegate2.h"
#include "engine/lang/FastDelegate4.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/net/HttpResponse.h"

namespace net {

// A blocking HTTP client: collects header lines, a time-out and callbacks,
// then performs one GET, POST or DELETE on the calling thread and returns
// the whole answer. Every HTTP status is returned; transport failures throw
// net::HttpRequestException. Only http and https are spoken (redirects
// included) and TLS certificates are always verified. An object may be used
// for several requests in turn; its settings stay.
class HttpRequest : public lang::Object {
public:
    // (received, received, chunk, chunk) -> false aborts the request.
    using ProgressFunction = lang::FastDelegate4<double, double, double, double, bool>;
    // (data, length) -> bytes taken; anything but length aborts the request.
    using WriteFunction = lang::FastDelegate2<const char*, unsigned long, unsigned long>;

    // Bodies collected in the response are refused beyond this size unless
    // setMaxBodySize says otherwise.
    static constexpr uint64_t DEFAULT_MAX_BODY_SIZE = uint64_t(512) << 20;

    class Impl;

    HttpRequest();
    ~HttpRequest() override;

    // The limit for the whole request in milliseconds; 0 means 60,000.
    void setTimeout(int milliseconds);
    // A line "Name: value": the name is lower-cased, the value kept as it is
    // (a space after the colon included); a later line of the same name
    // replaces it. Throws "Malformed header {0}" (the name, never the value)
    // without a colon, or with a line break or NUL byte in the line.
    void setHeader(const std::string& line);
    void setProgressFunction(const ProgressFunction& function);
    // The body then goes to the function, not to the response.
    void setWriteFunction(const WriteFunction& function);
    // Another thread may set the flag to abort the request: it takes effect
    // within about a second also while nothing arrives (a server that never
    // answers), with "Operation was aborted by a call-back function".
    void setCancelFlag(std::shared_ptr<const std::atomic<bool>> flag);
    // Trusts the certificates of this PEM file instead of the system's CA
    // store (for test servers). Verification itself stays on.
    void setCaFile(const std::string& path);
    // The largest body collected into the response; a larger one fails.
    void setMaxBodySize(uint64_t bytes);
    // Asked with the target of every redirect before it is followed (on the
    // requesting thread); false fails the request with "Refusing the
    // redirect to {url}" and no connection to it is made.
    using RedirectCheck = std::function<bool(const std::string& url)>;
    void setRedirectCheck(RedirectCheck check);

    HttpResponse executeGet(const std::string& url);
    HttpResponse executePost(const std::string& url, const std::string& body);
    HttpResponse executeDelete(const std::string& url);

    Impl& impl() const { return *m_impl; }

private:
    lang::Ptr<Impl> m_impl;
};

}  // namespace net
