/*
 * Runs a cpp-httplib server on its own thread and answers from a table of routes that tests fill
 * in. The library gets catch-all patterns, so the choice of route is made in State::handle(),
 * which records the request, finds a handler and passes its answer to send(). The library's
 * threads and the test's thread share the routes, the journal and the stopping flag under one
 * mutex. Calls go in the order start(), requests, stop(), and a stopped object cannot be started
 * again.
 */
#include "testing/HttpTestServer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <stdexcept>
#include <strings.h>
#include <thread>

namespace testing_support {

namespace {

struct Route {
    std::string method;
    std::string path;
    bool prefix = false;
    HttpTestServer::Handler handler;
};

// Names that cpp-httplib adds to a request's headers itself.
bool isPseudoHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// The most that one call of the body provider writes: a body of 600 KiB goes out as 256, 256 and
// 88 KiB.
constexpr size_t kWriteSlice = 256 * 1024;

}  // namespace

// Everything the server's threads touch. They hold a plain pointer to it, so stop() has to join
// them before it is destroyed.
struct HttpTestServer::State {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    bool isTls = false;
    // Port, host and isTls are set before the serving thread starts and do not change afterwards,
    // so they are read without the mutex.
    int port = 0;
    std::string host = "127.0.0.1";

    // Guards stopping, routes and journal.
    mutable std::mutex mutex;
    // Signalled both for a new request and for stopping, so each waiter checks its own condition
    // on waking.
    mutable std::condition_variable changed;
    bool stopping = false;
    std::vector<Route> routes;
    std::vector<HttpRecord> journal;

    // Sleeps for `wait` unless the server stops first; false when it stopped.
    bool sleep(std::chrono::milliseconds wait) {
        if (wait.count() <= 0) return true;
        std::unique_lock<std::mutex> lock(mutex);
        // wait_for returns the condition's last value: true means that stopping was set, false
        // that the full time passed.
        return !changed.wait_for(lock, wait, [this] { return stopping; });
    }

    bool isStopping() {
        std::lock_guard<std::mutex> lock(mutex);
        return stopping;
    }

    void handle(const httplib::Request& req, httplib::Response& res) { handle(req, req.body, {}, res); }

    // Bodies are read here rather than by the library, which refuses
    // form-encoded bodies beyond 8 KiB.
    void handleWithBody(const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader) {
        std::string body;
        std::vector<std::pair<std::string, std::string>> parts;
        if (req.is_multipart_form_data()) {
            // The first callback opens a part and the second receives its content, perhaps in
            // several pieces, which are appended to the part opened last. For a multipart request
            // body stays empty and the parts end up in the record's params.
            reader(
                [&](const httplib::MultipartFormData& file) {
                    parts.emplace_back(file.name, std::string());
                    return true;
                },
                [&](const char* data, size_t length) {
                    if (!parts.empty()) parts.back().second.append(data, length);
                    return true;
                });
        } else {
            reader([&](const char* data, size_t length) {
                body.append(data, length);
                return true;
            });
        }
        handle(req, body, parts, res);
    }

    void handle(const httplib::Request& req, const std::string& body,
                const std::vector<std::pair<std::string, std::string>>& parts, httplib::Response& res) {
        HttpRecord record;
        record.method = req.method;
        record.path = req.path;
        size_t q = req.target.find('?');
        // Splits at the first question mark, so "/a?x=1?y" gives the query "x=1?y", still
        // undecoded.
        if (q != std::string::npos) record.query = req.target.substr(q + 1);
        for (const auto& p : req.params) record.params.emplace_back(p.first, p.second);
        for (const auto& h : req.headers)
            if (!isPseudoHeader(h.first)) record.headers.emplace_back(h.first, h.second);
        record.params.insert(record.params.end(), parts.begin(), parts.end());
        record.body = body;

        // The handler is copied under the lock but called after it is released. A slow handler
        // then does not hold up other requests, and one that calls journal() or route() does not
        // deadlock on the mutex.
        Handler handler;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Recorded before the search, so requests that end in 404 are in the journal too.
            journal.push_back(record);
            // Goes from the newest route to the oldest, which is what lets a later route override
            // an earlier one.
            for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
                if (it->method != "*" && strcasecmp(it->method.c_str(), req.method.c_str()) != 0) continue;
                // A path shorter than the prefix does not match: the prefix "/files/" takes
                // "/files/a" but not "/files".
                bool match = it->prefix ? record.path.compare(0, it->path.size(), it->path) == 0
                                        : record.path == it->path;
                if (match) {
                    handler = it->handler;
                    break;
                }
            }
        }
        // Wakes waitForRequests(). The answer has not been sent at this point, so a test that was
        // waiting may go on before the client has its response.
        changed.notify_all();

        if (!handler) {
            res.status = 404;
            res.set_content("no route", "text/plain");
            return;
        }
        HttpAnswer answer = handler(record);
        send(answer, res);
    }

    void send(const HttpAnswer& answer, httplib::Response& res) {
        // The wait blocks the thread that serves this request; stop() ends it early and the client
        // gets 503 in place of the scripted answer.
        if (!sleep(answer.delay)) {
            res.status = 503;
            res.set_content("server stopping", "text/plain");
            return;
        }
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers) res.headers.emplace(name, value);

        if (!answer.chunks.empty()) {
            // The library calls the provider after this function has returned, when the answer is
            // gone, so the pieces and the position are kept alive by shared pointers.
            auto pieces = std::make_shared<std::vector<std::string>>(answer.chunks);
            auto next = std::make_shared<size_t>(0);
            auto chunkDelay = answer.chunkDelay;
            res.set_chunked_content_provider(
                answer.contentType, [this, pieces, next, chunkDelay](size_t, httplib::DataSink& sink) {
                    // One call sends one piece. The first goes out without a delay, and returning
                    // false aborts the response when the server stops during a later wait.
                    if (*next > 0 && !sleep(chunkDelay)) return false;
                    if (!sink.is_writable()) return false;
                    const std::string& piece = (*pieces)[*next];
                    // An empty chunk would end the body early; skip it.
                    if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
                    // Steps past skipped empty pieces as well, so the body is ended properly even
                    // when the last piece is empty.
                    if (++*next == pieces->size()) sink.done();
                    return true;
                });
            return;
        }
        if (answer.body.empty()) {
            res.set_content(std::string(), answer.contentType);
            return;
        }
        // Served from one shared copy, so large bodies are not copied per request.
        auto body = std::make_shared<std::string>(answer.body);
        res.set_content_provider(body->size(), answer.contentType,
                                 [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // The library can ask past the end for a range the
                                     // client sent beyond the body; never read outside it.
                                     if (offset >= body->size()) return false;
                                     // The smallest of what was asked for, the slice limit and
                                     // what is left. The library calls again with a higher offset
                                     // until the whole length is sent.
                                     size_t n = std::min({length, kWriteSlice, body->size() - offset});
                                     return sink.write(body->data() + offset, n);
                                 });
    }
};

HttpTestServer::HttpTestServer() : m_state(std::make_shared<State>()) {
    m_state->server = std::make_unique<httplib::Server>();
}

HttpTestServer::HttpTestServer(const Tls& tls) : m_state(std::make_shared<State>()) {
    // Loading the files does not throw by itself; is_valid() reports whether the certificate and
    // key were accepted.
    auto server = std::make_unique<httplib::SSLServer>(tls.certFile.c_str(), tls.keyFile.c_str());
    if (!server->is_valid())
        throw std::runtime_error("HttpTestServer: cannot load certificate " + tls.certFile + " and key " +
                                 tls.keyFile);
    m_state->server = std::move(server);
    m_state->isTls = true;
}

HttpTestServer::~HttpTestServer() {
    stop();
}

void HttpTestServer::route(const std::string& method, const std::string& path,
                           std::vector<HttpAnswer> answers) {
    // With an empty list size() - 1 below would wrap round and the index would run outside the
    // script.
    if (answers.empty()) throw std::invalid_argument("HttpTestServer::route: no answers for " + path);
    auto script = std::make_shared<std::vector<HttpAnswer>>(std::move(answers));
    // Shared and atomic: handle() copies the handler for each request, and several threads may run
    // the copies at once, yet all have to advance the same position.
    auto next = std::make_shared<std::atomic<size_t>>(0);
    route(method, path, [script, next](const HttpRecord&) {
        size_t i = next->fetch_add(1);
        // With two answers, the requests get indexes 0, 1, 1, 1 and so on.
        return (*script)[std::min(i, script->size() - 1)];
    });
}

void HttpTestServer::route(const std::string& method, const std::string& path, Handler handler) {
    Route r;
    r.method = method;
    r.prefix = !path.empty() && path.back() == '*';
    r.path = r.prefix ? path.substr(0, path.size() - 1) : path;
    r.handler = std::move(handler);
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->routes.push_back(std::move(r));
}

void HttpTestServer::start(const std::string& host, int port) {
    State& s = *m_state;
    // The stopping flag is never cleared, so this also refuses a start after stop().
    if (s.thread.joinable() || s.isStopping())
        throw std::logic_error("HttpTestServer: start() is allowed once");
    httplib::Server& server = *s.server;
    State* state = &s;
    auto handler = [state](const httplib::Request& req, httplib::Response& res) { state->handle(req, res); };
    auto withBody = [state](const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& reader) {
        state->handleWithBody(req, res, reader);
    };
    // cpp-httplib sends HEAD requests to the Get handlers too. The record keeps the method HEAD,
    // so a route for "GET" does not match them, while one for "*" does.
    server.Get(".*", handler);
    server.Post(".*", withBody);
    server.Put(".*", withBody);
    server.Patch(".*", withBody);
    server.Delete(".*", withBody);
    server.Options(".*", handler);
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        // Kept as the answer when what was thrown does not derive from std::exception.
        std::string what = "unknown exception";
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        res.status = 500;
        res.set_content(what, "text/plain");
    });
    // stop() waits for idle kept connections up to this long.
    server.set_keep_alive_timeout(1);
    server.set_tcp_nodelay(true);
    // Debian's build of the library refuses large request bodies by default.
    server.set_payload_max_length(size_t(1) << 30);

    // Binding happens on the calling thread, so a failure can be thrown to the test and the port
    // is known before start() returns.
    int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    if (bound <= 0) throw std::runtime_error("HttpTestServer: cannot bind " + host);
    s.port = bound;
    s.host = host;
    s.thread = std::thread([state] { state->server->listen_after_bind(); });
    // stop() only works once the accept loop runs.
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!server.is_running()) {
        s.thread.join();
        throw std::runtime_error("HttpTestServer: the server did not start");
    }
}

void HttpTestServer::stop() {
    State& s = *m_state;
    {
        // Set under the mutex so that a thread about to sleep cannot check the flag, miss the
        // notification and wait its full delay.
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stopping = true;
    }
    s.changed.notify_all();
    // Delays are woken before the join, because the serving thread ends only after its workers
    // have finished. A second call finds nothing to join.
    if (s.thread.joinable()) {
        s.server->stop();
        s.thread.join();
    }
}

int HttpTestServer::port() const {
    // Zero until start() has bound a port, so url() is useful only after that.
    return m_state->port;
}

bool HttpTestServer::tls() const {
    return m_state->isTls;
}

std::string HttpTestServer::url(const std::string& path) const {
    std::string host = m_state->host == "0.0.0.0" ? "127.0.0.1" : m_state->host;
    return std::string(m_state->isTls ? "https://" : "http://") + host + ":" + std::to_string(m_state->port) +
           path;
}

std::vector<HttpRecord> HttpTestServer::journal() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Returns a copy, which stays valid while more requests arrive.
    return m_state->journal;
}

size_t HttpTestServer::requestCount() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->journal.size();
}

HttpRecord HttpTestServer::lastRequest() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->journal.empty()) throw std::logic_error("HttpTestServer: no request yet");
    return m_state->journal.back();
}

void HttpTestServer::clearJournal() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->journal.clear();
}

bool HttpTestServer::waitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    // Counts what is in the journal now, so requests removed by clearJournal() no longer count.
    return m_state->changed.wait_for(lock, timeout, [&] { return m_state->journal.size() >= count; });
}

}  // namespace testing_support

#if defined(__SANITIZE_THREAD__)
// Debian's cpp-httplib is not built for ThreadSanitizer, which then reports
// the hand-over between its accept thread and its workers as races.
extern "C" const char* __tsan_default_suppressions() {
    // The sanitizer's runtime calls this function for its suppression list; the entry drops race
    // reports whose stack passes through that library.
    return "race:libcpp-httplib.so\n";
}
#endif
