/*
 * Fetches pages for the headless page and decides which addresses may be fetched at all. make
 * wraps load in a function that owns its copy of the options, and each call of that function is
 * one page load. load puts the first address and every redirect target through allows, which takes
 * the address apart with schemeOf and hostOf and judges the host with isLoopback. Failures leave
 * load as false with error filled in, whether they come from a check or from an exception. install
 * gives one set of options to three places: the WPE pages, the copy that installed returns and the
 * headless page's loader.
 */
#include "engine/pf/webview/NetworkPageLoader.h"
#include "engine/pf/webview/WpePageBackend.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <exception>
#include <netinet/in.h>
#include <utility>

#include "engine/lang/Log.h"
#include "engine/lang/Ptr.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"
#include "engine/pf/WebViewScript.h"

namespace pf {

namespace {

const char* const TAG = "WebView";
using Error = WebViewBackend::Error;

// The cast matters: std::tolower is undefined for a negative char, which a byte above 0x7f can be.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whether text is all decimal digits (and not empty).
bool isDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string schemeOf(const std::string& url) {
    const std::size_t end = url.find("://");
    if (end == std::string::npos || end == 0) return std::string();
    for (std::size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::string();
    }
    return lower(url.substr(0, end));
}

// Four decimal parts of 0..255 without leading zeros, the first 127: what
// any resolver reads as 127.x.y.z (a leading zero may mean octal, or a name).
bool isLoopbackIPv4(const std::string& host) {
    std::size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = host.find('.', start);
        const bool last = part == 3;
        // Only the fourth part may lack a dot after it, and it must. "127.1" stops at its second
        // part, "127.0.0.1.5" at its fourth.
        if (last != (dot == std::string::npos)) return false;
        const std::string text = host.substr(start, last ? std::string::npos : dot - start);
        // The three-digit limit comes before std::stoi, so the conversion can neither throw nor
        // overflow.
        if (!isDigits(text) || text.size() > 3 || (text.size() > 1 && text[0] == '0')) return false;
        const int value = std::stoi(text);
        if (value > 255 || (part == 0 && value != 127)) return false;
        // After the last part dot is npos and this wraps to 0, but the loop ends before start is
        // used again.
        start = dot + 1;
    }
    return true;
}

// The address without its query and fragment: what may be logged.
std::string printable(const std::string& url) {
    return url.substr(0, url.find_first_of("?#"));
}

// Queries cut out of a message that may quote addresses.
std::string withoutQueries(const std::string& text) {
    std::string out;
    bool inQuery = false;
    for (char c : text) {
        if (c == '?') inQuery = true;
        if (std::isspace(static_cast<unsigned char>(c))) inQuery = false;
        if (!inQuery) out += c;
    }
    return out;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The transport's failure as the page's error.
Error errorOf(const std::string& message) {
    // The exception offers only its text here, so known phrases are looked for in order and the
    // first match wins. A message with none of them counts as a lost connection. Changing the
    // transport's wording changes the codes pages see.
    int code = WebViewBackend::URL_ERROR_NETWORK_CONNECTION_LOST;
    if (contains(message, "aborted by a call-back"))
        code = WebViewBackend::URL_ERROR_CANCELLED;
    else if (contains(message, "did timeout") || contains(message, "timed out"))
        code = WebViewBackend::URL_ERROR_TIMED_OUT;
    else if (contains(message, "body exceeds"))
        code = WebViewBackend::URL_ERROR_DATA_LENGTH_EXCEEDS_MAXIMUM;
    else if (contains(message, "leaves https for http"))
        code = WebViewBackend::URL_ERROR_SECURE_CONNECTION_REQUIRED;
    else if (contains(message, "redirects followed"))
        code = WebViewBackend::URL_ERROR_HTTP_TOO_MANY_REDIRECTS;
    else if (contains(message, "resolve") || contains(message, "onnect to"))
        code = WebViewBackend::URL_ERROR_CANNOT_CONNECT_TO_HOST;
    return Error{WebViewBackend::URL_ERROR_DOMAIN, code};
}

// Only the address is shortened here. why is written as it stands, so a caller passing on foreign
// text must cut the queries out first, as load does.
void logFailure(const std::string& url, const std::string& why) {
    lang::log::write(TAG, __FILE__, "load", __LINE__, lang::log::LEVEL_WARNING, "Page not loaded from %s: %s",
                     printable(url).c_str(), why.c_str());
}

// Does one load from start to end on the calling thread. Every false return has set error; page is
// written only after all the checks have passed, so a failed load leaves it as it was.
bool load(const NetworkPageLoader::Options& options, const std::string& url,
          const HeadlessPageBackend::CancelFlag& cancelled, HeadlessPageBackend::FetchedPage& page,
          Error& error) {
    std::string why;
    if (!NetworkPageLoader::allows(options, url, error, why)) {
        logFailure(url, why);
        return false;
    }
    // A load cancelled while it waited for its turn ends here without opening a connection. Like a
    // cancel during the request, it is not logged.
    if (cancelled && cancelled->load()) {
        error = Error{WebViewBackend::URL_ERROR_DOMAIN, WebViewBackend::URL_ERROR_CANCELLED};
        return false;
    }
    // Set by the redirect check, which runs on this thread inside the request.
    bool refused = false, redirected = false;
    // The refusal is kept apart from error because the request ends in an exception whose text
    // would give a less exact code. These variables stand outside the try block so that the catch
    // can read them.
    Error refusal;
    std::string refusedWhy;
    try {
        lang::Ptr<net::HttpRequest> request(new net::HttpRequest());
        // Zero or a negative time-out means the default, not a request without a limit.
        request->setTimeout(options.timeoutMs > 0 ? options.timeoutMs
                                                  : NetworkPageLoader::DEFAULT_TIMEOUT_MS);
        request->setMaxBodySize(HeadlessPageBackend::MAX_PAGE_BYTES);
        request->setHeader("Accept: text/html, */*");
        if (!options.caFile.empty()) request->setCaFile(options.caFile);
        if (cancelled) request->setCancelFlag(cancelled);
        // Capturing by reference is fine because the request lives only inside this try block,
        // while the captured variables outlive it.
        request->setRedirectCheck([&](const std::string& next) {
            if (NetworkPageLoader::allows(options, next, refusal, refusedWhy)) {
                redirected = true;
                return true;
            }
            refused = true;
            return false;
        });
        net::HttpResponse response = request->executeGet(url);
        // Only 200 counts, so other success codes such as 204 fail as well.
        if (response.status != 200) {
            error = Error{WebViewBackend::URL_ERROR_DOMAIN, WebViewBackend::URL_ERROR_BAD_SERVER_RESPONSE};
            logFailure(url, "the server answered " + std::to_string(response.status));
            return false;
        }
        // The cap given to the request is applied again to the finished body, so page.html cannot
        // exceed it. A body of exactly MAX_PAGE_BYTES passes.
        if (response.body.size() > HeadlessPageBackend::MAX_PAGE_BYTES) {
            error = Error{WebViewBackend::URL_ERROR_DOMAIN,
                          WebViewBackend::URL_ERROR_DATA_LENGTH_EXCEEDS_MAXIMUM};
            logFailure(url, "the page is larger than the cap");
            return false;
        }
        if (!WebViewScript::isValidUTF8(response.body)) {
            error =
                Error{WebViewBackend::URL_ERROR_DOMAIN, WebViewBackend::URL_ERROR_CANNOT_DECODE_CONTENT_DATA};
            logFailure(url, "the page is not UTF-8");
            return false;
        }
        page.html = std::move(response.body);
        // The transport's own spelling of an address not redirected may
        // differ from the caller's.
        if (redirected) page.url = response.url;
        return true;
    } catch (const std::exception& e) {
        // A refused redirect is looked at first: its own error and reason say more than the
        // exception that ended the request.
        if (refused) {
            error = refusal;
            logFailure(url, "a redirect was refused: " + refusedWhy);
        } else {
            error = errorOf(e.what());
            // The exception's text may quote the address with its query, so it is cleaned before
            // it reaches the log.
            if (error.code != WebViewBackend::URL_ERROR_CANCELLED) logFailure(url, withoutQueries(e.what()));
        }
    }
    return false;
}

}  // namespace

// The returned function keeps its own options, so a later install or uninstall does not alter a
// loader already handed out, and a worker running it never reads the shared installed copy.
HeadlessPageBackend::WorkerPageLoader NetworkPageLoader::make(Options options) {
    for (std::string& host : options.plainHttpHosts) host = lower(host);
    return [options = std::move(options)](const std::string& url,
                                          const HeadlessPageBackend::CancelFlag& cancelled,
                                          HeadlessPageBackend::FetchedPage& page, Error& error) {
        return load(options, url, cancelled, page, error);
    };
}

namespace {

// A static inside a function is built on first use, so callers do not depend on the order in which
// files' globals are initialised.
NetworkPageLoader::Options& installedOptions() {
    static NetworkPageLoader::Options options;
    return options;
}

}  // namespace

// The options are copied twice and moved only in the last step; moving them earlier would hand
// empty rules to the steps after it.
void NetworkPageLoader::install(Options options) {
    // The real engine's pages keep to the same addresses.
    WpePageBackend::setLoadOptions(options);
    installedOptions() = options;
    HeadlessPageBackend::setWorkerPageLoader(make(std::move(options)));
}

// Default options list no plain http hosts, so whoever checks against installed() afterwards gets
// plain http for loopback only.
void NetworkPageLoader::uninstall() {
    WpePageBackend::setLoadOptions(Options());
    installedOptions() = Options();
    HeadlessPageBackend::setPageLoader(nullptr);
}

const NetworkPageLoader::Options& NetworkPageLoader::installed() {
    return installedOptions();
}

std::string NetworkPageLoader::hostOf(const std::string& url) {
    if (schemeOf(url).empty()) return std::string();
    // schemeOf returned something, so "://" is known to be there and adding 3 is valid.
    const std::size_t start = url.find("://") + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    const std::string authority =
        url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // User data, escapes, back slashes and spaces: a host other parsers may
    // read differently from this one.
    for (char c : authority) {
        // As unsigned, bytes of non-ASCII names are 0x80 or more and are caught by the upper
        // bound; as a signed char they could be negative.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '@' || c == '%' || c == '\\' || u <= 0x20 || u >= 0x7f) return std::string();
    }
    std::string host, rest;
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) return std::string();
        host = authority.substr(1, close - 1);
        rest = authority.substr(close + 1);
        in6_addr address;
        if (inet_pton(AF_INET6, host.c_str(), &address) != 1) return std::string();
    } else {
        // Without brackets the first colon must start the port. A bare "::1" leaves an empty host
        // and "::1" as the rest, which the port check below refuses.
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : authority.substr(colon);
        if (host.find_first_of("[]") != std::string::npos) return std::string();
    }
    // What follows the host may be nothing, a lone ':' or ':' with digits. This also refuses text
    // straight after a bracket, as in "[::1]x".
    if (!rest.empty() && (rest[0] != ':' || (rest.size() > 1 && !isDigits(rest.substr(1)))))
        return std::string();
    return lower(host);
}

// Expects the host as hostOf returns it, since "localhost" is compared in lower case and brackets
// do not parse. IPv6 is compared in binary, so "0:0:0:0:0:0:0:1" counts just as "::1" does.
bool NetworkPageLoader::isLoopback(const std::string& host) {
    if (host == "localhost") return true;
    if (isLoopbackIPv4(host)) return true;
    in6_addr address;
    return inet_pton(AF_INET6, host.c_str(), &address) == 1 && IN6_IS_ADDR_LOOPBACK(&address);
}

// Checks the scheme, then the host, then whether plain http may go there. https needs a readable
// host too. error and why are touched only when the answer is false.
bool NetworkPageLoader::allows(const Options& options, const std::string& url, Error& error,
                               std::string& why) {
    const std::string scheme = schemeOf(url);
    if (scheme != "http" && scheme != "https") {
        error = Error{WebViewBackend::URL_ERROR_DOMAIN, WebViewBackend::URL_ERROR_UNSUPPORTED_URL};
        why = "only http and https pages are loaded";
        return false;
    }
    const std::string host = hostOf(url);
    if (host.empty()) {
        error = Error{WebViewBackend::URL_ERROR_DOMAIN, WebViewBackend::URL_ERROR_UNSUPPORTED_URL};
        why = "the address has no plain host";
        return false;
    }
    if (scheme == "https" || isLoopback(host)) return true;
    // Whole names must match: "example.com" does not let "a.example.com" in. The port is already
    // gone from host, so a name listed with a port never matches. Case is folded here because
    // options that did not go through make keep the caller's spelling.
    for (const std::string& allowed : options.plainHttpHosts)
        if (lower(allowed) == host) return true;
    error = Error{WebViewBackend::URL_ERROR_DOMAIN, WebViewBackend::URL_ERROR_SECURE_CONNECTION_REQUIRED};
    why = "plain http is only for loopback and the cloud server; " + host + " needs https";
    return false;
}

}  // namespace pf
