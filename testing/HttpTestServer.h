#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/HttpAnswer.h"
#include "testing/HttpRecord.h"

namespace testing_support {

// An HTTP (or HTTPS) server on 127.0.0.1 for tests, run in the test's own
// process on a port the system picks. Routes answer with scripted sequences
// or with a function; every request is kept in a journal for assertions.
//
//   HttpTestServer server;
//   server.route("GET", "/missing", {HttpAnswer::code(404, "gone")});
//   server.route("POST", "/echo", [](const HttpRecord& r) { return HttpAnswer::text(r.body); });
//   server.start();
//   ... request server.url("/missing") ...
//   EXPECT_EQ(server.journal().at(0).path, "/missing");
//
// Routes may be added before or after start(). A path ending in "*" matches
// every path with that prefix; otherwise the path must match exactly (the
// query is not part of it). When several routes match, the one added last
// wins, so a test can override a route set up by a fixture. A request that
// no route matches gets 404 with the body "no route".
class HttpTestServer {
public:
    using Handler = std::function<HttpAnswer(const HttpRecord&)>;

    struct Tls {
        std::string certFile;  // PEM certificate chain
        std::string keyFile;   // PEM private key
    };

    // Plain HTTP.
    HttpTestServer();
    // HTTPS with the given certificate and key; throws when they cannot be loaded.
    explicit HttpTestServer(const Tls& tls);
    // Stops the server.
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Answers in turn with `answers`; once they are used up the last one
    // repeats. Method "*" matches every method.
    void route(const std::string& method, const std::string& path, std::vector<HttpAnswer> answers);
    // Answers every matching request with the handler's result. The handler
    // runs on one of the server's threads; an exception from it gives 500
    // with the exception's text as the body.
    void route(const std::string& method, const std::string& path, Handler handler);

    // Binds 127.0.0.1 on a free port and starts serving, once per object (host "0.0.0.0" or
    // another address only for a stand-alone run). Throws when binding fails.
    void start(const std::string& host = "127.0.0.1", int port = 0);
    // Closes the listening socket, cuts short every scripted delay and waits
    // for the server's threads. Safe to call twice.
    void stop();

    int port() const;
    bool tls() const;
    // "http://127.0.0.1:PORT" + path (https for a TLS server).
    std::string url(const std::string& path = "/") const;

    // Every request received so far, oldest first.
    std::vector<HttpRecord> journal() const;
    size_t requestCount() const;
    // The most recent request; throws when there is none.
    HttpRecord lastRequest() const;
    void clearJournal();
    // Waits until at least `count` requests have arrived; false on time-out.
    bool waitForRequests(size_t count, std::chrono::milliseconds timeout) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace testing_support
