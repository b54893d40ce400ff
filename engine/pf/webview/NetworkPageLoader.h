#pragma once

#include <string>
#include <vector>

#include "engine/pf/webview/HeadlessPageBackend.h"

namespace pf {

// Pages over the network for the headless page: one GET per load on the
// page's worker, with a bounded time-out, the page-size cap and TLS
// verification on. https may reach any host; plain http only a loopback
// address (127.0.0.0/8, ::1, localhost) or one of the hosts it is given (the
// game's cloud server). Every other scheme or host, redirects included, is
// refused before any connection. A load fails (never throws) on a refused
// address, a status other than 200, a body over the cap or not UTF-8, a
// time-out, a cut connection or a cancel; the reason is logged without the
// address's query (it may carry a token).
class NetworkPageLoader {
public:
    static constexpr int DEFAULT_TIMEOUT_MS = 20000;

    struct Options {
        // The whole request, redirects included.
        int timeoutMs = DEFAULT_TIMEOUT_MS;
        // Hosts besides loopback that plain http may reach.
        std::vector<std::string> plainHttpHosts;
        // Certificates to trust instead of the system's (test servers).
        std::string caFile;
    };

    static HeadlessPageBackend::WorkerPageLoader make(Options options);
    // Makes it the headless page's loader and the real engine's pages' rules;
    // uninstall restores the defaults.
    static void install(Options options);
    static void uninstall();
    // What install gave (the defaults before it and after uninstall): the
    // rules other readers of outside addresses follow too (the video
    // player's sources). Main thread.
    static const Options& installed();

    // Whether the address may be fetched; if not, error and why say so.
    static bool allows(const Options& options, const std::string& url, WebViewBackend::Error& error,
                       std::string& why);
    // The host of an http(s) address, lower case, an IPv6 address without its
    // brackets; "" when there is none or the authority holds user data.
    static std::string hostOf(const std::string& url);
    static bool isLoopback(const std::string& host);
};

}  // namespace pf
