// The loopback test server as a program of its own, for trying a client by
// hand:
//   tessel_test_server [--port N] [--tls CERT KEY] [--serve-ms N]
//                      [--route METHOD PATH STATUS BODY]...
// Prints its base URL, serves until SIGINT or SIGTERM (or for --serve-ms
// milliseconds), then prints every request it received.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "testing/HttpTestServer.h"

namespace {

// The signal handler does nothing but set this flag, since a volatile sig_atomic_t is about all
// the language lets a handler write; the wait loop in main polls it and does the stopping and
// printing.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: tessel_test_server [--port N] [--tls CERT KEY] [--serve-ms N]"
                 " [--route METHOD PATH STATUS BODY]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using testing_support::HttpAnswer;
    using testing_support::HttpTestServer;
    int port = 0;
    long serveMs = -1;
    HttpTestServer::Tls tls;
    struct RouteArg {
        std::string method, path, body;
        int status;
    };
    std::vector<RouteArg> routes;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Each option's test also counts the values it needs, so an option cut short at the end of
        // the line matches no branch and ends in usage().
        if (a == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (a == "--serve-ms" && i + 1 < argc) {
            serveMs = std::atol(argv[++i]);
        } else if (a == "--tls" && i + 2 < argc) {
            tls.certFile = argv[++i];
            tls.keyFile = argv[++i];
        } else if (a == "--route" && i + 4 < argc) {
            RouteArg r;
            r.method = argv[i + 1];
            r.path = argv[i + 2];
            r.status = std::atoi(argv[i + 3]);
            r.body = argv[i + 4];
            // The four values were read relative to i, so this leaves i on BODY and the loop's own
            // ++i moves on to the next option.
            i += 4;
            routes.push_back(r);
        } else {
            return usage();
        }
    }
    try {
        HttpTestServer server = tls.certFile.empty() ? HttpTestServer() : HttpTestServer(tls);
        // Routes are registered before start(), so the first request already finds them.
        for (const RouteArg& r : routes) server.route(r.method, r.path, {HttpAnswer::code(r.status, r.body)});
        server.start("127.0.0.1", port);
        std::printf("%s\n", server.url("").c_str());
        // Standard output is block buffered when it goes to a pipe; without the flush a script
        // waiting for the URL would not see it while the server runs.
        std::fflush(stdout);
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        // Time is counted in sleeps of 10 ms, not read from a clock: --serve-ms 25 sleeps at 0, 10
        // and 20, so about 30 ms. The default of -1 leaves the signal as the one way out, and 0
        // stops at once.
        for (long waited = 0; !g_stop && (serveMs < 0 || waited < serveMs); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        server.stop();
        for (const auto& r : server.journal())
            std::printf("%s %s%s%s (%zu body bytes)\n", r.method.c_str(), r.path.c_str(),
                        r.query.empty() ? "" : "?", r.query.c_str(), r.body.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel_test_server: %s\n", e.what());
        return 1;
    }
    return 0;
}
