/*
 * Exercises HttpRequest over loopback connections, together with the status texts and the header
 * parsing. Fixture tests talk to an HttpTestServer, which answers by route and keeps a journal of
 * the requests. Tests that depend on exact bytes, or on answers a proper server would not give,
 * use a RawSocketServer with a fixed reply instead. Several failures are compared by their full
 * text, so changing a message breaks them. Cookies are kept in one process-wide store, so the
 * cookie tests use names of their own and expire them at the end.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/net/HttpRequest.h"
#include "engine/net/HttpRequestException.h"
#include "engine/net/HttpRequestImpl.h"
#include "engine/net/HttpStatusText.h"
#include "testing/HttpTestServer.h"
#include "testing/RawSocketServer.h"

using namespace std::chrono_literals;
using net::HttpRequest;
using net::HttpRequestException;
using net::HttpResponse;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;
using testing_support::HttpAnswer;
using testing_support::HttpRecord;
using testing_support::HttpTestServer;

namespace {

// The text of the HttpRequestException that `run` throws; fails the test
// when it throws nothing or something else.
template <class F>
std::string failureOf(F run) {
    try {
        run();
    } catch (const HttpRequestException& e) {
        return e.what();
    }
    // ADD_FAILURE only records the failure, so the empty string below is what the caller goes on
    // to compare.
    ADD_FAILURE() << "no HttpRequestException";
    return std::string();
}

class HttpRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.route("GET", "/hello", {HttpAnswer::text("hello")});
        // Answers any method with the body it received and names the method in a header, so one
        // route serves the GET, POST, PUT and DELETE tests and is also the target of several
        // redirects.
        server.route("*", "/echo", [](const HttpRecord& r) {
            return HttpAnswer::text(r.body, "application/octet-stream").header("X-Method", r.method);
        });
        server.start();
    }

    HttpTestServer server;
};

// Collects what the write and progress delegates see.
struct Recorder {
    std::string data;
    std::vector<std::vector<double>> progress;
    unsigned long takeShort = 0;  // when not 0, the write delegate takes one byte less at that call
    int calls = 0;
    int stopAt = 0;  // when not 0, the progress delegate says stop at that call

    unsigned long write(const char* p, unsigned long n) {
        ++calls;
        data.append(p, n);
        // calls has already been raised for this call, so takeShort = 1 shortens the very first
        // one. The bytes are recorded in full even then; only the returned count is one less.
        return takeShort != 0 && static_cast<unsigned long>(calls) == takeShort ? n - 1 : n;
    }
    bool onProgress(double a, double b, double c, double d) {
        progress.push_back({a, b, c, d});
        // The entry is stored before the comparison, so stopAt = 1 stops at the first call and
        // leaves one entry in progress.
        return stopAt == 0 || static_cast<int>(progress.size()) != stopAt;
    }
};

}  // namespace

TEST(HttpStatusText, KnownAndUnknownCodes) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {{100, "100 Continue"},
                 {200, "200 OK"},
                 {203, "203 Non-Authoritative Information"},
                 {307, "307 Temporary Redirect"},
                 {404, "404 Not Found"},
                 {416, "416 Requested Range Not Satisfiable"},
                 {505, "505 HTTP Version Not Supported"},
                 {306, "Unidentified HttpStatusCode"},
                 {0, "Unidentified HttpStatusCode"},
                 {-1, "Unidentified HttpStatusCode"},
                 {600, "Unidentified HttpStatusCode"}};
    for (const Case& c : cases) EXPECT_STREQ(net::getHttpStatusText(c.code), c.text) << c.code;
}

TEST(HttpRequestHeaders, NamesAreLowerCasedAndLaterLinesReplace) {
    HttpRequest request;
    // The space after the colon stays in the stored value here, while the line without a space
    // below stores just "x". Both spellings of the name share one map entry, which makes the final
    // count 2 and not 3.
    request.setHeader("Content-Type: text/plain");
    EXPECT_EQ(request.impl().headers.at("content-type"), " text/plain");
    request.setHeader("CONTENT-TYPE:x");
    EXPECT_EQ(request.impl().headers.at("content-type"), "x");
    request.setHeader("X-Url: http://a/b:c");  // only the first colon splits
    EXPECT_EQ(request.impl().headers.at("x-url"), " http://a/b:c");
    EXPECT_EQ(request.impl().headers.size(), 2u);
}

// The line with the NUL byte is built with its length, 10, because the literal alone would end at
// the NUL and lose "two". In the last case the line break lies before the colon, inside the name,
// so the message shows it escaped.
TEST(HttpRequestHeaders, MalformedLinesAreRefused) {
    struct Case {
        std::string line;
        std::string message;
    } cases[] = {
        // The text names the header and shows none of its value.
        {"NoColonHere", "Malformed header without a colon"},
        {"X-A: 1\r\nX-Injected: 2", "Malformed header X-A"},
        {"X-A: 1\nGET / HTTP/1.1", "Malformed header X-A"},
        {"X-A: 1\r", "Malformed header X-A"},
        {std::string("X-A: 1\0two", 10), "Malformed header X-A"},
        {"X-Access-Token: secret\nmore", "Malformed header X-Access-Token"},
        {"X-A\r\nX-B: 1", "Malformed header X-A\\r\\nX-B"},
    };
    for (const Case& c : cases) {
        // A new object for each case, so an empty map afterwards shows that the refused line
        // stored nothing.
        HttpRequest request;
        EXPECT_EQ(failureOf([&] { request.setHeader(c.line); }), c.message);
        EXPECT_TRUE(request.impl().headers.empty());
    }
}

TEST(HttpRequestRaw, HeadersGoOnTheWireAsSetAndReplaced) {
    // The raw server shows the request exactly as sent.
    testing_support::RawSocketServer raw("HTTP/1.0 204 No Content\r\n\r\n");
    HttpRequest request;
    request.setHeader("X-Token: first");
    request.setHeader("x-token:second");
    request.setHeader("Content-Type: text/plain");
    request.setHeader("X-Empty:");
    // The reply has neither header lines nor a body. That is accepted with 204, while a 200 like
    // it would make executeRequest throw.
    request.executeGet(raw.url("/"));
    ASSERT_EQ(raw.received().size(), 1u);
    std::string head = raw.received()[0];
    // The name is sent in lower case as stored, and no space is added after the colon. The
    // replaced value must not appear anywhere in the head.
    EXPECT_THAT(head, HasSubstr("\r\nx-token:second\r\n"));
    EXPECT_THAT(head, Not(HasSubstr("first")));
    EXPECT_THAT(head, HasSubstr("\r\ncontent-type: text/plain\r\n"));
    // libcurl takes a custom line that ends at the colon as an order to leave that header out, so
    // passing the stored pair on unchanged would lose an empty value.
    EXPECT_THAT(head, HasSubstr("\r\nx-empty:\r\n"));
    EXPECT_THAT(head, Not(HasSubstr("Expect")));
}

TEST_F(HttpRequestTest, NotFoundIsAnAnswerNotAFailure) {
    server.route("GET", "/missing", {HttpAnswer::code(404, "nothing here")});
    HttpRequest request;
    // The route is registered without the query, and the URL in the response keeps it.
    HttpResponse response = request.executeGet(server.url("/missing?x=1"));
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "nothing here");
    EXPECT_EQ(response.url, server.url("/missing?x=1"));
    EXPECT_THAT(response.headers, Contains("Content-Type: text/plain"));
    // "nothing here" is 12 bytes long.
    EXPECT_THAT(response.headers, Contains("Content-Length: 12"));
}

TEST_F(HttpRequestTest, ServerErrorsAreAnswersToo) {
    server.route("GET", "/broken", {HttpAnswer::code(503, "later")});
    HttpRequest request;
    EXPECT_EQ(request.executeGet(server.url("/broken")).status, 503);
}

TEST_F(HttpRequestTest, AHandlerSlowerThanTheTimeOutFails) {
    server.route("GET", "/slow", {HttpAnswer::text("late").after(3s)});
    HttpRequest request;
    request.setTimeout(300);
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf([&] { request.executeGet(server.url("/slow")); }), "HTTP request did timeout");
    auto took = std::chrono::steady_clock::now() - begin;
    // The lower bound allows for a coarse timer below the 300 ms limit. The upper one stays under
    // the handler's 3 s, so it proves that the request did not simply wait for the answer.
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 2500ms);
    // The object stays usable (with room for a loaded machine).
    request.setTimeout(10000);
    EXPECT_EQ(request.executeGet(server.url("/hello")).body, "hello");
}

TEST_F(HttpRequestTest, TheTimeOutCoversTheWholeRequestNotTheGaps) {
    // Each gap is short, but together they outlast the limit.
    server.route("GET", "/drip", {HttpAnswer::pieces({"a", "b", "c", "d", "e", "f", "g", "h"}, 80ms)});
    HttpRequest request;
    request.setTimeout(300);
    // Eight pieces have seven gaps of 80 ms between them, 560 ms in all. A limit that started
    // again with each piece would let this request succeed.
    EXPECT_EQ(failureOf([&] { request.executeGet(server.url("/drip")); }), "HTTP request did timeout");
}

TEST_F(HttpRequestTest, ZeroTimeOutMeansTheDefaultNotNoTime) {
    server.route("GET", "/bit-slow", {HttpAnswer::text("ok").after(400ms)});
    HttpRequest request;
    // The request logic replaces 0 by 60,000 ms, so an answer after 400 ms is well in time.
    // Passing 0 on as a limit would mean something else to the transfer.
    request.setTimeout(0);
    EXPECT_EQ(request.executeGet(server.url("/bit-slow")).body, "ok");
}

TEST_F(HttpRequestTest, WriteAndProgressDelegatesSeeEveryPiece) {
    std::vector<std::string> pieces;
    std::string whole;
    for (int i = 0; i < 6; ++i) {
        // Pieces of 50,000 to 55,000 bytes, each filled with a letter of its own, so that lost,
        // repeated or reordered data shows up in the comparison. Together they make 315,000 bytes.
        pieces.push_back(std::string(50000 + i * 1000, static_cast<char>('a' + i)));
        whole += pieces.back();
    }
    server.route("GET", "/pieces", {HttpAnswer::pieces(pieces, 5ms)});
    Recorder rec;
    HttpRequest request;
    request.setWriteFunction(HttpRequest::WriteFunction(&rec, &Recorder::write));
    request.setProgressFunction(HttpRequest::ProgressFunction(&rec, &Recorder::onProgress));
    HttpResponse response = request.executeGet(server.url("/pieces"));
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(rec.data, whole);
    // One progress call belongs to each write call. The network may split or join the server's
    // pieces, so the two counts are compared with each other and not with 6.
    ASSERT_EQ(static_cast<int>(rec.progress.size()), rec.calls);
    double received = 0;
    for (const auto& p : rec.progress) {
        // The third and fourth arguments are the size of the current chunk; the first two are both
        // the running total with that chunk included. No argument tells the expected full size, so
        // a delegate cannot compute a percentage from them.
        received += p[2];
        EXPECT_EQ(p[0], received);
        EXPECT_EQ(p[1], received);
        EXPECT_EQ(p[3], p[2]);
        EXPECT_GT(p[2], 0);
    }
    EXPECT_EQ(received, static_cast<double>(whole.size()));
}

TEST_F(HttpRequestTest, ProgressAloneLeavesTheBodyInTheResponse) {
    Recorder rec;
    HttpRequest request;
    request.setProgressFunction(HttpRequest::ProgressFunction(&rec, &Recorder::onProgress));
    HttpResponse response = request.executeGet(server.url("/hello"));
    // A progress function only watches: without a write function the body is still collected in
    // the response.
    EXPECT_EQ(response.body, "hello");
    ASSERT_EQ(rec.progress.size(), 1u);
    // The five bytes arrive as one chunk, so the total and the chunk size are both 5.
    EXPECT_EQ(rec.progress[0], (std::vector<double>{5, 5, 5, 5}));
}

TEST_F(HttpRequestTest, AWriteDelegateTakingLessAborts) {
    server.route("GET", "/big",
                 {HttpAnswer::pieces({std::string(40000, 'x'), std::string(40000, 'y')}, 20ms)});
    Recorder rec;
    // The first call returns one byte less than it was given, which the transfer takes as a
    // request to stop.
    rec.takeShort = 1;
    HttpRequest request;
    request.setWriteFunction(HttpRequest::WriteFunction(&rec, &Recorder::write));
    EXPECT_EQ(failureOf([&] { request.executeGet(server.url("/big")); }),
              "Operation was aborted by a call-back function");
    // The second piece follows 20 ms later and must not reach the delegate any more.
    EXPECT_EQ(rec.calls, 1);
    // Usable again, with a delegate that takes everything.
    rec = Recorder();
    // The delegate points at rec itself, and the assignment above keeps its address, so the
    // function need not be set again. The fresh recorder has takeShort = 0 and accepts everything.
    EXPECT_EQ(request.executeGet(server.url("/hello")).status, 200);
    EXPECT_EQ(rec.data, "hello");
}

TEST_F(HttpRequestTest, AProgressDelegateSayingStopAborts) {
    server.route("GET", "/big",
                 {HttpAnswer::pieces({std::string(40000, 'x'), std::string(40000, 'y')}, 20ms)});
    Recorder rec;
    // No write function is set here, so this shows that a progress function can also stop a body
    // that is being collected in the response.
    rec.stopAt = 1;
    HttpRequest request;
    request.setProgressFunction(HttpRequest::ProgressFunction(&rec, &Recorder::onProgress));
    EXPECT_EQ(failureOf([&] { request.executeGet(server.url("/big")); }),
              "Operation was aborted by a call-back function");
    EXPECT_EQ(rec.progress.size(), 1u);
}

namespace {

// A loopback port whose connections the kernel completes but nobody ever
// reads from or answers.
struct SilentListener {
    int fd = -1;
    int port = 0;
    SilentListener() {
        // The listener never calls accept. The kernel completes the handshake from the backlog, so
        // the client is connected and then waits for an answer that does not come.
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        // The zeroed address has port 0, which lets the kernel choose a free one; getsockname then
        // writes the chosen port back into the same structure. The order of bind, listen and
        // getsockname matters, as the checks run from left to right and stop at the first failure.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(fd, 8) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            throw std::runtime_error("no loopback listener");
        // The port in the address is in network byte order and must be converted before it goes
        // into the URL as a number.
        port = ntohs(a.sin_port);
    }
    ~SilentListener() {
        if (fd >= 0) ::close(fd);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/never"; }
};

}  // namespace

// The cancel flag stops a request whose server never sends a byte, long
// before its time-out, and a flag set beforehand stops it before it starts.
TEST_F(HttpRequestTest, ACancelFlagStopsARequestThatNothingAnswers) {
    SilentListener silent;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto outcome = std::async(std::launch::async, [&] {
        HttpRequest request;
        // Ten minutes, far beyond the two-minute waits below, so that a time-out cannot pass for a
        // cancel.
        request.setTimeout(600000);
        request.setCancelFlag(cancel);
        return failureOf([&] { request.executeGet(silent.url()); });
    });
    // The request's connection waits in the listener's queue: it is under way.
    pollfd pending{silent.fd, POLLIN, 0};
    // A listening socket becomes readable once a connection is queued, so poll returns 1 as soon
    // as the client has connected.
    const bool queued = ::poll(&pending, 1, 120000) == 1;
    // The flag is set before the assertion on purpose. A failed ASSERT leaves the test, and the
    // destructor of a future from std::async waits for its task, which would then sit there until
    // its time-out.
    cancel->store(true);
    ASSERT_TRUE(queued);
    // Generous: only a cancel that waited for data (or the time-out) misses it.
    ASSERT_EQ(outcome.wait_for(120s), std::future_status::ready) << "the cancel was not taken";
    EXPECT_EQ(outcome.get(), "Operation was aborted by a call-back function");

    // The flag is still set, so this request has to fail although its server would answer at once.
    HttpRequest again;
    again.setCancelFlag(cancel);
    EXPECT_EQ(failureOf([&] { again.executeGet(server.url("/hello")); }),
              "Operation was aborted by a call-back function");
    // The journal lists what the server received, which shows that the request was stopped before
    // it was sent and not merely reported as failed.
    for (const HttpRecord& r : server.journal()) EXPECT_NE(r.path, "/hello") << "never sent";
    // An unset flag changes nothing.
    cancel->store(false);
    // The same object works again once the flag is cleared, without a second call of
    // setCancelFlag, because both sides share the one flag.
    EXPECT_EQ(again.executeGet(server.url("/hello")).body, "hello");
}

namespace {
unsigned long throwingWriter(const char*, unsigned long) {
    // Not an HttpRequestException, so the caller can tell its own error from a failure of the
    // request.
    throw std::runtime_error("disk full");
}
}  // namespace

TEST_F(HttpRequestTest, AnExceptionFromADelegateReachesTheCaller) {
    HttpRequest request;
    request.setWriteFunction(HttpRequest::WriteFunction(&throwingWriter));
    EXPECT_THROW(
        {
            try {
                request.executeGet(server.url("/hello"));
            } catch (const std::runtime_error& e) {
                // EXPECT_THROW looks only at the type, so the text is checked here and the
                // exception passed on to it. The text proves that the delegate's own exception
                // arrived and not a replacement. libcurl is C code, through which an exception
                // cannot be relied on to unwind, so code around its callbacks must keep that in
                // mind.
                EXPECT_STREQ(e.what(), "disk full");
                throw;
            }
        },
        std::runtime_error);
}

TEST_F(HttpRequestTest, ABinaryPostBodyArrivesIntact) {
    std::string body;
    // 768 bytes hold every byte value three times. The first is NUL, so a length found by
    // searching for the end of a C string would be 0.
    for (int i = 0; i < 3 * 256; ++i) body.push_back(static_cast<char>(i % 256));
    ASSERT_EQ(body[0], '\0');
    HttpRequest request;
    request.setHeader("Content-Type: application/octet-stream");
    HttpResponse response = request.executePost(server.url("/echo"), body);
    HttpRecord r = server.lastRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, body);
    // The length is announced as 768 and the echoed answer must match as well, which covers both
    // directions.
    EXPECT_EQ(r.header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(response.body, body);
}

TEST_F(HttpRequestTest, ALargePostArrivesWhole) {
    // 3 << 20 is 3,145,728 bytes, too much for a single write to a socket in general, so the body
    // has to be sent in several steps.
    std::string body(3 << 20, 'p');
    HttpRequest request;
    request.setHeader("Content-Type: application/octet-stream");
    EXPECT_EQ(request.executePost(server.url("/echo"), body).body, body);
    EXPECT_EQ(server.lastRequest().body.size(), body.size());
}

TEST(HttpRequestRaw, ALargePostDoesNotAskForContinue) {
    // The raw server answers after the head, so the body may be cut off;
    // only the head matters here.
    testing_support::RawSocketServer raw("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    HttpRequest request;
    // The server may close the connection while the body is still on its way, so both an answer
    // and an exception are accepted.
    try {
        request.executePost(raw.url("/"), std::string(2 << 20, 'p'));
    } catch (const HttpRequestException&) {
    }
    ASSERT_EQ(raw.received().size(), 1u);
    // 2 << 20 is 2,097,152. By default libcurl adds "Expect: 100-continue" to large posts and
    // holds the body back for a moment, waiting for a reply that many servers never send.
    EXPECT_THAT(raw.received()[0], HasSubstr("Content-Length: 2097152\r\n"));
    EXPECT_THAT(raw.received()[0], Not(HasSubstr("Expect")));
}

TEST_F(HttpRequestTest, MethodsAndBodies) {
    HttpRequest request;
    // An empty 200 answer without body is allowed: it still has header lines.
    HttpResponse post = request.executePost(server.url("/echo"), std::string());
    EXPECT_EQ(post.status, 200);
    HttpRecord r = server.lastRequest();
    EXPECT_EQ(r.method, "POST");
    // An empty POST still announces its length; without it a server could not tell an empty body
    // from a missing length.
    EXPECT_EQ(r.header("Content-Length"), "0");

    request.executeDelete(server.url("/echo"));
    r = server.lastRequest();
    EXPECT_EQ(r.method, "DELETE");
    EXPECT_TRUE(r.body.empty());
    // A DELETE goes out without a body and, unlike the empty POST, without a length.
    EXPECT_FALSE(r.hasHeader("Content-Length"));

    request.executeGet(server.url("/echo"));
    r = server.lastRequest();
    EXPECT_EQ(r.method, "GET");
    EXPECT_TRUE(r.body.empty());

    // HttpRequest has no public method for PUT, so the test calls the implementation directly.
    HttpResponse put = request.impl().executeRequest(server.url("/echo"), HttpRequest::Impl::PUT, "put body");
    EXPECT_EQ(server.lastRequest().method, "PUT");
    EXPECT_EQ(put.body, "put body");
}

TEST_F(HttpRequestTest, RedirectsAreFollowed) {
    // The first redirect names only a path, which must be resolved against the current URL; the
    // second gives a full URL.
    server.route("GET", "/old", {HttpAnswer::redirect("/middle", 301)});
    server.route("GET", "/middle", {HttpAnswer::redirect(server.url("/new"), 302)});
    server.route("GET", "/new", {HttpAnswer::text("moved here").header("X-Final", "yes")});
    HttpRequest request;
    HttpResponse response = request.executeGet(server.url("/old"));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "moved here");
    EXPECT_EQ(response.url, server.url("/new"));
    EXPECT_THAT(response.headers, Contains("X-Final: yes"));
    // Only the header lines of the last answer are kept, so neither redirect may leave its
    // Location line behind.
    for (const std::string& line : response.headers) EXPECT_THAT(line, Not(HasSubstr("Location")));
    // One request each for /old, /middle and /new.
    EXPECT_EQ(server.requestCount(), 3u);
}

// The caller's header lines may carry credentials: they go to the URL's own
// origin (scheme, host and port), never to the one a redirect names.
TEST_F(HttpRequestTest, CustomHeadersStayWithTheirOrigin) {
    // A second server on the same machine differs from the first only in its port. That is already
    // another origin, so the test also covers a check that would compare host names alone.
    HttpTestServer other;
    other.route("*", "/landing", [](const HttpRecord& r) { return HttpAnswer::text("landed " + r.method); });
    other.start();
    server.route("GET", "/away", {HttpAnswer::redirect(other.url("/landing"), 302)});
    server.route("GET", "/here", {HttpAnswer::redirect("/echo", 302)});
    server.route("POST", "/away-post", {HttpAnswer::redirect(other.url("/landing"), 307)});

    HttpRequest request;
    request.setHeader("X-Api-Key: secret-key");
    request.setHeader("Authorization: Bearer token");
    HttpResponse response = request.executeGet(server.url("/away"));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "landed GET");
    EXPECT_EQ(response.url, other.url("/landing"));
    // The first hop must still get the headers; otherwise their absence at the other server would
    // prove nothing.
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.lastRequest().header("X-Api-Key"), "secret-key");
    ASSERT_EQ(other.requestCount(), 1u);
    EXPECT_FALSE(other.lastRequest().hasHeader("X-Api-Key"));
    EXPECT_FALSE(other.lastRequest().hasHeader("Authorization"));

    // A 307 keeps the method and the body, not the headers.
    other.clearJournal();
    response = request.executePost(server.url("/away-post"), "body");
    EXPECT_EQ(response.body, "landed POST");
    ASSERT_EQ(other.requestCount(), 1u);
    EXPECT_EQ(other.lastRequest().body, "body");
    EXPECT_FALSE(other.lastRequest().hasHeader("X-Api-Key"));

    // The same origin gets them on every hop.
    server.clearJournal();
    response = request.executeGet(server.url("/here"));
    EXPECT_EQ(response.status, 200);
    // Entry 0 is the request for /here and entry 1 the redirected one for /echo.
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(server.journal()[1].header("X-Api-Key"), "secret-key");
    EXPECT_EQ(server.journal()[1].header("Authorization"), "Bearer token");
}

// 303 asks for a GET; 301 and 302 after a POST do too.
TEST_F(HttpRequestTest, RedirectsChangeTheMethodAsBrowsersDo) {
    server.route("*", "/see-other", {HttpAnswer::redirect("/echo", 303)});
    server.route("*", "/moved", {HttpAnswer::redirect("/echo", 301)});
    server.route("*", "/temporary", {HttpAnswer::redirect("/echo", 307)});
    HttpRequest request;
    request.executePost(server.url("/see-other"), "b");
    EXPECT_EQ(server.lastRequest().method, "GET");
    // 303 turns a DELETE into a GET too, while the 301 further down leaves a DELETE as it is and
    // changes only the POST.
    request.executeDelete(server.url("/see-other"));
    EXPECT_EQ(server.lastRequest().method, "GET");
    request.executePost(server.url("/moved"), "b");
    EXPECT_EQ(server.lastRequest().method, "GET");
    // The body is dropped together with the method; a GET that still carried "b" would fail here.
    EXPECT_EQ(server.lastRequest().body, "");
    request.executeDelete(server.url("/moved"));
    EXPECT_EQ(server.lastRequest().method, "DELETE");
    // 307 repeats the request unchanged, so the body has to be sent a second time and must stay
    // available until the last hop.
    HttpResponse kept = request.executePost(server.url("/temporary"), "kept");
    EXPECT_EQ(server.lastRequest().method, "POST");
    EXPECT_EQ(kept.body, "kept");
}

// A redirect's own body is nobody's: the write delegate sees only the answer's.
TEST_F(HttpRequestTest, RedirectBodiesAreNotDelivered) {
    HttpAnswer moved = HttpAnswer::redirect("/hello", 302);
    // Redirects usually carry a short text for old clients. It is set here so that a transfer
    // passing on every body would be noticed.
    moved.body = "this document has moved";
    server.route("GET", "/moved-with-body", {moved});
    HttpRequest request;
    // Without a write function, the redirect's text must not end up in front of the collected body
    // either.
    EXPECT_EQ(request.executeGet(server.url("/moved-with-body")).body, "hello");
    std::string taken;
    struct Sink {
        std::string* into;
        unsigned long write(const char* d, unsigned long n) {
            into->append(d, n);
            return n;
        }
    } sink{&taken};
    // The request object is used again and now has a write function, so the same route checks the
    // second way of delivering a body.
    request.setWriteFunction(HttpRequest::WriteFunction(&sink, &Sink::write));
    request.executeGet(server.url("/moved-with-body"));
    EXPECT_EQ(taken, "hello");
}

TEST_F(HttpRequestTest, RedirectLoopsEnd) {
    server.route("GET", "/loop", {HttpAnswer::redirect("/loop")});
    HttpRequest request;
    EXPECT_THAT(failureOf([&] { request.executeGet(server.url("/loop")); }), HasSubstr("redirects"));
    // The bound only shows that the limit on redirects is small; it leaves room for changing that
    // limit a little without touching the test.
    EXPECT_LE(server.requestCount(), 12u);
}

TEST_F(HttpRequestTest, OnlyHttpAndHttpsAreSpoken) {
    // Redirects to other schemes are refused as well.
    server.route("GET", "/to-file", {HttpAnswer::redirect("file:///etc/passwd")});
    HttpRequest request;
    // The second URL shows that the scheme check ignores case. The last one starts as plain http,
    // so its refusal has to come when the redirect is followed.
    const std::string urls[] = {"file:///etc/passwd",    "FILE:///etc/passwd",  "ftp://127.0.0.1:1/x",
                                "gopher://127.0.0.1:1/", "dict://127.0.0.1:1/", server.url("/to-file")};
    for (const std::string& url : urls) {
        std::string message = failureOf([&] { request.executeGet(url); });
        EXPECT_FALSE(message.empty()) << url;
        // The password file normally has an entry that starts with "root:", so finding this in the
        // message would mean that the file was read.
        EXPECT_THAT(message, Not(HasSubstr("root:"))) << url;
    }
}

TEST_F(HttpRequestTest, NoServerGivesTheTransportsReason) {
    int port;
    {
        HttpTestServer gone;
        gone.start();
        // The server is destroyed at the end of this block, which leaves a port number that was
        // just free and most likely has no listener now.
        port = gone.port();
    }
    HttpRequest request;
    std::string message =
        failureOf([&] { request.executeGet("http://127.0.0.1:" + std::to_string(port) + "/"); });
    // Only a fragment is compared, because the wording of the reason comes from libcurl and
    // differs between its versions.
    EXPECT_THAT(message, HasSubstr("connect"));
}

TEST_F(HttpRequestTest, CollectedBodiesHaveASizeCap) {
    server.route("GET", "/sized", {HttpAnswer::text(std::string(5000, 's'))});
    server.route("GET", "/unsized", {HttpAnswer::pieces({std::string(3000, 'u'), std::string(3000, 'u')})});
    HttpRequest request;
    // One answer has 5,000 bytes in one piece, the other two pieces of 3,000. Both exceed 1,000
    // and must fail with the same text, whichever way the size is noticed.
    request.setMaxBodySize(1000);
    EXPECT_EQ(failureOf([&] { request.executeGet(server.url("/sized")); }),
              "HTTP response body exceeds 1000 bytes");
    EXPECT_EQ(failureOf([&] { request.executeGet(server.url("/unsized")); }),
              "HTTP response body exceeds 1000 bytes");
    // A body of exactly the allowed size passes; only a larger one is refused.
    request.setMaxBodySize(5000);
    EXPECT_EQ(request.executeGet(server.url("/sized")).body.size(), 5000u);
    // A write delegate streams past the cap.
    Recorder rec;
    request.setMaxBodySize(10);
    request.setWriteFunction(HttpRequest::WriteFunction(&rec, &Recorder::write));
    request.executeGet(server.url("/unsized"));
    // All 6,000 bytes arrive although the cap is 10, as the cap protects only the memory of the
    // response.
    EXPECT_EQ(rec.data.size(), 6000u);
}

TEST_F(HttpRequestTest, CompressedAnswersAreDecoded) {
    std::string text(20000, 'z');
    server.route("GET", "/text", {HttpAnswer::text(text)});
    HttpRequest request;
    HttpResponse response = request.executeGet(server.url("/text"));
    EXPECT_EQ(response.body, text);
    // The header was not set by the test, so the transfer offers gzip by itself. The body above
    // has to equal the plain text whether or not the server compressed it.
    EXPECT_THAT(server.lastRequest().header("Accept-Encoding"), HasSubstr("gzip"));
}

TEST_F(HttpRequestTest, ACookieSetByOneAnswerIsSentWithTheNext) {
    server.route("GET", "/login", {HttpAnswer::text("in").header("Set-Cookie", "jar1=abc; Path=/")});
    server.route("GET", "/scoped",
                 {HttpAnswer::text("scoped")
                      .header("Set-Cookie", "jar1kept=1; Max-Age=3600; Path=/")
                      .header("Set-Cookie", "jar1elsewhere=2; Path=/other")});
    HttpRequest first;
    HttpResponse response = first.executeGet(server.url("/login"));
    // The cookie has no Max-Age, so the expiry field between FALSE and the name is empty.
    EXPECT_THAT(response.cookies, Contains("127.0.0.1\tTRUE\t/\tFALSE\t\tjar1\tabc"));
    // Another request object shares the process-wide store.
    HttpRequest second;
    second.executeGet(server.url("/echo"));
    // The cookie was received by the first object and is sent by the second, which never saw that
    // answer.
    EXPECT_THAT(server.lastRequest().header("Cookie"), HasSubstr("jar1=abc"));

    response = second.executeGet(server.url("/scoped"));
    bool sawKept = false;
    for (const std::string& line : response.cookies) {
        // Its path is /other, so it is stored but does not apply to /scoped and must not be listed
        // there.
        EXPECT_THAT(line, Not(HasSubstr("jar1elsewhere")));
        if (line.find("\tjar1kept\t1") != std::string::npos) {
            sawKept = true;
            // The expiry is written in whole seconds, about an hour ahead.
            std::vector<std::string> f;
            size_t start = 0, tab;
            while ((tab = line.find('\t', start)) != std::string::npos) {
                f.push_back(line.substr(start, tab - start));
                start = tab + 1;
            }
            // The loop stops at the last tab, so the value after it has to be added separately to
            // reach seven fields.
            f.push_back(line.substr(start));
            ASSERT_EQ(f.size(), 7u);
            // Field 4, counted from 0, is the expiry in seconds since 1970.
            long long expiry = std::stoll(f[4]);
            long long now = static_cast<long long>(std::time(nullptr));
            // Max-Age=3600 should give now + 3600; the range leaves 100 s on either side for a
            // slow run and for rounding.
            EXPECT_GT(expiry, now + 3500);
            EXPECT_LE(expiry, now + 3700);
        }
    }
    EXPECT_TRUE(sawKept);
    second.executeGet(server.url("/echo"));
    EXPECT_THAT(server.lastRequest().header("Cookie"), Not(HasSubstr("jar1elsewhere")));
    // Expire them so later tests start clean.
    server.route("GET", "/logout",
                 {HttpAnswer::text("out")
                      .header("Set-Cookie", "jar1=; Max-Age=0; Path=/")
                      .header("Set-Cookie", "jar1kept=; Max-Age=0; Path=/")
                      .header("Set-Cookie", "jar1elsewhere=; Max-Age=0; Path=/other")});
    // Max-Age=0 makes the store drop a cookie at once. Name and path must match the stored cookie,
    // which is why jar1elsewhere is expired with /other.
    second.executeGet(server.url("/logout"));
    second.executeGet(server.url("/echo"));
    EXPECT_THAT(server.lastRequest().header("Cookie"), Not(HasSubstr("jar1")));
}

TEST_F(HttpRequestTest, ManyThreadsShareTheCookieStore) {
    server.route("GET", "/bump", [](const HttpRecord& r) {
        // The cookie has no Path, so it gets the default for /bump, which is "/", and is therefore
        // sent to /echo later.
        return HttpAnswer::text(r.header("Cookie"))
            .header("Set-Cookie", "jar2" + r.param("t") + "=" + r.param("i"));
    });
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has a request object of its own, so the cookie store is what they share.
            HttpRequest request;
            for (int i = 0; i < 15; ++i) {
                try {
                    HttpResponse r = request.executeGet(
                        server.url("/bump?t=" + std::to_string(t) + "&i=" + std::to_string(i)));
                    if (r.status != 200) ++failures;
                } catch (const std::exception& e) {
                    // An exception leaving a thread would end the whole process, so it is caught
                    // and recorded here.
                    ADD_FAILURE() << e.what();
                    ++failures;
                }
            }
        });
    }
    // All threads must be finished before the final request, which expects their last cookies.
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, 0);
    HttpRequest request;
    HttpResponse r = request.executeGet(server.url("/echo"));
    // Each thread sets its cookie to 0 up to 14 in turn, so 14 must remain for all six. A lost
    // update in the shared store would show as a smaller number or a missing name.
    for (int t = 0; t < 6; ++t)
        EXPECT_THAT(server.lastRequest().header("Cookie"), HasSubstr("jar2" + std::to_string(t) + "=14"));
    for (int t = 0; t < 6; ++t) {
        HttpRequest expire;
        // The default path of /expire is "/" as well, so the answer removes the same cookie that
        // /bump set.
        server.route(
            "GET", "/expire",
            {HttpAnswer::text("x").header("Set-Cookie", "jar2" + std::to_string(t) + "=; Max-Age=0")});
        expire.executeGet(server.url("/expire"));
    }
}

// Works because each call has its own curl handle and its own response, and only reads the
// settings. The transfer gets pointers to the header map and the redirect check, so no setter may
// be called while a request is running.
TEST_F(HttpRequestTest, TheSameObjectFromTwoThreadsAtOnce) {
    server.route("GET", "/wait", {HttpAnswer::text("waited").after(200ms)});
    HttpRequest request;
    std::string a, b;
    std::thread other([&] { a = request.executeGet(server.url("/wait")).body; });
    // The 200 ms delay makes the two requests overlap. Each thread writes only its own string, and
    // a is read after the join.
    b = request.executeGet(server.url("/wait")).body;
    other.join();
    EXPECT_EQ(a, "waited");
    EXPECT_EQ(b, "waited");
}

TEST(HttpRequestRaw, A200WithoutHeaderLinesAndBodyFails) {
    // A bare status line of HTTP/1.0: the closing connection ends the body, which is empty. Status
    // 200, no header lines and no body must all come together for the failure.
    testing_support::RawSocketServer raw("HTTP/1.0 200 OK\r\n\r\n");
    HttpRequest request;
    EXPECT_EQ(failureOf([&] { request.executeGet(raw.url("/")); }),
              "HTTP response with status 200-OK but no headers and no body");
}

TEST(HttpRequestRaw, A204WithoutHeaderLinesIsAnAnswer) {
    testing_support::RawSocketServer raw("HTTP/1.0 204 No Content\r\n\r\n");
    HttpRequest request;
    HttpResponse response = request.executeGet(raw.url("/"));
    // The same empty reply with another status passes, since the check in executeRequest applies
    // to 200 alone.
    EXPECT_EQ(response.status, 204);
    EXPECT_TRUE(response.headers.empty());
}

TEST(HttpRequestRaw, GarbageInsteadOfAStatusLineFails) {
    testing_support::RawSocketServer raw("this is not http\r\n\r\n");
    HttpRequest request;
    // Without a status line there is no status to return. The reason comes from the transport, so
    // the test asks only for some text.
    EXPECT_FALSE(failureOf([&] { request.executeGet(raw.url("/")); }).empty());
}

TEST(HttpRequestRaw, ACutOffBodyFails) {
    testing_support::RawSocketServer raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part");
    HttpRequest request;
    // 100 bytes are promised and 11 arrive before the connection closes. The status line was a
    // good 200, yet a partial body must not be handed out as a complete answer.
    EXPECT_FALSE(failureOf([&] { request.executeGet(raw.url("/")); }).empty());
}

TEST(HttpRequestRaw, ManyHeaderLinesAndFoldedOnes) {
    std::string reply = "HTTP/1.1 200 OK\r\nX-Folded: one\r\n  two\r\n";
    // Makes X-H0 to X-H9999, far more lines than a usual answer has, to show that none is dropped.
    for (int i = 0; i < 10000; ++i) reply += "X-H" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
    reply += "Content-Length: 2\r\n\r\nok";
    testing_support::RawSocketServer raw(reply);
    HttpRequest request;
    HttpResponse response = request.executeGet(raw.url("/"));
    EXPECT_EQ(response.body, "ok");
    // 10,000 numbered lines plus X-Folded and Content-Length make 10,002; the continuation line
    // does not count on its own.
    EXPECT_EQ(response.headers.size(), 10002u);
    // The line break and the two spaces that begin the continuation line are reduced to one space.
    EXPECT_THAT(response.headers, Contains("X-Folded: one two"));
    EXPECT_THAT(response.headers, Contains("X-H9999: 9999"));
}
