// The headless page's network loader against servers on loopback: pages
// come in on workers and are applied in a later turn, failures of every
// kind are failed loads, addresses outside the policy are refused before
// any connection, and nothing reaches a page that has gone.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/framework/linux/MainLoop.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/webview/HeadlessPageBackend.h"
#include "engine/pf/webview/NetworkPageLoader.h"
#include "testing/HttpTestServer.h"
#include "testing/LogCapture.h"
#include "testing/RawSocketServer.h"

namespace {

using namespace std::chrono_literals;
using pf::HeadlessPageBackend;
using pf::NetworkPageLoader;
using pf::WebViewBackend;
using testing_support::HttpAnswer;
using testing_support::HttpTestServer;

// What the page told its delegate, a line a report.
class Recorder : public WebViewBackend::Delegate {
public:
    // Notes the address before deciding, so asked also holds the refused ones. The empty test must
    // come first: find("") matches at 0 in any string, and without the test an unset refused would
    // turn every load down.
    bool shouldStartLoad(const std::string& url, WebViewBackend::NavigationType) override {
        asked.push_back(url);
        return refused.empty() || url.find(refused) == std::string::npos;
    }
    void didFinishLoad() override { lines.push_back("finished"); }
    void didFailLoad(const WebViewBackend::Error& error) override {
        // Only the code is kept, so a time-out reads "failed -1001" and a test can compare whole
        // lines.
        lines.push_back("failed " + std::to_string(error.code));
    }
    std::vector<std::string> lines;
    std::vector<std::string> asked;
    std::string refused;  // addresses holding it are refused
};

// A route that holds its answer until the test lets it go (or the server
// stops): a server that does not answer, for as long as the test wants.
class Gate {
public:
    // The returned handler holds its own reference to the state, so a server thread still waiting
    // in it does not depend on the Gate object being alive.
    HttpTestServer::Handler handler(std::string body) {
        auto state = m_state;
        return [state, body](const testing_support::HttpRecord&) {
            std::unique_lock<std::mutex> lock(state->mutex);
            // Counted under the lock and before the wait: once arrived() says 1, the request has
            // reached the server, and it gets no answer until open() or the 60 seconds are over.
            ++state->arrived;
            // The wait gives the mutex back while it sleeps, or open() and arrived() would block.
            // A gate that is already open lets the request through at once, and after 60 seconds
            // the answer goes out even if nobody opened it.
            state->cv.wait_for(lock, 60s, [&] { return state->open; });
            return HttpAnswer::text(body, "text/html");
        };
    }
    // Opening is for good: nothing sets the flag back, so later requests to the same route are
    // answered without a wait. notify_all is needed because several requests can be held at once,
    // as in the test that uses up the workers.
    void open() {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->open = true;
        m_state->cv.notify_all();
    }
    ~Gate() { open(); }
    // Requests that have reached the route so far.
    int arrived() const {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->arrived;
    }

private:
    // Kept apart from Gate and shared with the handlers, which can outlast it.
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        bool open = false;
        int arrived = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Sets a page on a loop with a manual clock against a server on loopback. Each test adds its
// routes, starts the server, makes a page and turns the loop until the recorder has heard the
// outcome.
class NetworkPage : public ::testing::Test {
protected:
    // The server is not started here, so that a test can add routes first. The default loader goes
    // in now; a test that wants other options calls install again before it loads.
    void SetUp() override {
        loop.useManualClock(1000);
        server.route("GET", "/page",
                     {HttpAnswer::text("<title>Hello</title><script>var n = 6 * 7;</script>", "text/html")});
        install({});
    }
    // The page goes first, so nothing released afterwards can report to it. Then the gate lets
    // held requests finish, and last the loader is taken out, because it is set on the class and
    // would otherwise stay for the next test.
    void TearDown() override {
        page = nullptr;
        gate.open();
        NetworkPageLoader::uninstall();
    }
    // The network loader, counting the loads that have ended on their worker.
    void install(NetworkPageLoader::Options options) {
        HeadlessPageBackend::WorkerPageLoader network = NetworkPageLoader::make(std::move(options));
        // The lambda takes a copy of the shared pointer and not the fixture: a worker that ends
        // after the test still counts into memory it holds itself.
        auto ended = workersEnded;
        HeadlessPageBackend::setWorkerPageLoader(
            [network, ended](const std::string& url, const HeadlessPageBackend::CancelFlag& cancelled,
                             HeadlessPageBackend::FetchedPage& page, WebViewBackend::Error& error) {
                const bool ok = network(url, cancelled, page, error);
                // Counted after the load has returned but before its result goes back to the
                // caller. A test that sees the count rise knows the load is over, not that its
                // result has been posted.
                ++*ended;
                return ok;
            });
    }
    // Assigning drops the fixture's reference to the previous page. The recorder is the same for
    // each page made here, so a test that makes several clears its lines itself.
    void makePage() {
        page = new HeadlessPageBackend();
        page->setDelegate(&recorder);
    }
    // Turns (each returns at once: the loop's clock is manual) until done;
    // the workers get a moment between them.
    bool until(const std::function<bool()>& done) {
        // Real time, since the loop's clock stands still unless it is moved: a condition that is
        // never met ends the wait after 30 seconds with false instead of hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            loop.turn(false);
            std::this_thread::sleep_for(1ms);
        }
        return done();
    }
    // True as soon as there is any line, old ones included. Clear the recorder before a second
    // load, or this returns at once with the first one's report.
    bool reported() {
        return until([&] { return !recorder.lines.empty(); });
    }
    std::string title() { return page->evaluateScript("document.title").value_or("<none>"); }

    // Members are destroyed from the last to the first: the page before the recorder it reports
    // to, the gate before the server whose handlers wait on it, and the loop at the very end. Keep
    // this order when adding members.
    framework::MainLoop loop;
    HttpTestServer server;
    Gate gate;
    Recorder recorder;
    lang::Ptr<HeadlessPageBackend> page;
    std::shared_ptr<std::atomic<int>> workersEnded = std::make_shared<std::atomic<int>>(0);
};

TEST_F(NetworkPage, AnswersOfTheServerBecomeAPageOrAFailedLoad) {
    // Announces 100 bytes and sends the 18 of "<title>Cut</title>", so the load has to fail and
    // not show the part that came.
    testing_support::RawSocketServer cut(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100\r\n\r\n"
        "<title>Cut</title>");
    testing_support::RawSocketServer garbage("not http at all\r\n\r\n");
    int closedPort = 0;
    {
        // The inner scope ends this server and leaves a port number on which nothing listens any
        // more, for the refused connection below.
        testing_support::RawSocketServer gone("");
        closedPort = gone.port();
    }
    server.route("GET", "/missing", {HttpAnswer::code(404, "<title>Not here</title>")});
    server.route("GET", "/broken", {HttpAnswer::code(500)});
    // One byte over the limit, the smallest page that must be refused.
    server.route("GET", "/huge",
                 {HttpAnswer::text(std::string(HeadlessPageBackend::MAX_PAGE_BYTES + 1, 'x'), "text/html")});
    // The single byte E9 is an accented e in Latin-1 but no complete UTF-8 sequence, so the text
    // cannot be decoded.
    server.route("GET", "/latin1", {HttpAnswer::text("<title>Caf\xe9</title>", "text/html")});
    server.route("GET", "/empty", {HttpAnswer::text("", "text/html")});
    server.route("GET", "/moved", {HttpAnswer::redirect("/page")});
    // The target of a redirect has to pass the same check as an address asked for directly: both
    // give -1002.
    server.route("GET", "/to-ftp", {HttpAnswer::redirect("ftp://127.0.0.1/page")});
    server.route("GET", "/to-file", {HttpAnswer::redirect("file:///etc/passwd")});
    server.route("GET", "/loop", {HttpAnswer::redirect("/loop")});
    server.start();

    const struct {
        std::string url;
        std::string heard;
        std::string title;         // of the page shown afterwards
        std::string shownAt = "";  // where the page is then, when not url
    } cases[] = {
        {server.url("/page"), "finished", "Hello"},
        {server.url("/moved"), "finished", "Hello", server.url("/page")},
        {server.url("/missing"), "failed -1011", ""},
        {server.url("/broken"), "failed -1011", ""},
        {server.url("/huge"), "failed -1103", ""},
        {server.url("/latin1"), "failed -1016", ""},
        {server.url("/to-ftp"), "failed -1002", ""},
        {server.url("/to-file"), "failed -1002", ""},
        {server.url("/loop"), "failed -1007", ""},
        {cut.url("/"), "failed -1005", ""},
        {garbage.url("/"), "failed -1005", ""},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", "failed -1004", ""},
        {"ftp://127.0.0.1/page", "failed -1002", ""},
        {"data:text/html,<title>Data</title>", "failed -1002", ""},
    };
    // A new page for each case, so the empty title after a failure cannot be left over from the
    // case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        makePage();
        recorder.lines.clear();
        page->loadRequest(c.url);
        ASSERT_TRUE(reported());
        EXPECT_EQ(recorder.lines, std::vector<std::string>{c.heard});
        EXPECT_FALSE(page->isLoading());
        EXPECT_EQ(title(), c.title);
        if (c.heard == "finished") {
            // After /moved the page stands at /page, the address the answer came from, not the one
            // that was asked for.
            EXPECT_EQ(page->getURL(), c.shownAt.empty() ? c.url : c.shownAt);
        }
    }
    // An empty page is a page.
    makePage();
    recorder.lines.clear();
    page->loadRequest(server.url("/empty"));
    ASSERT_TRUE(reported());
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"finished"});
}

TEST_F(NetworkPage, ARedirectedPageIsTheFinalAddressesAndItsDelegateDecidesOnIt) {
    server.route("GET", "/moved", {HttpAnswer::redirect("/page")});
    server.start();
    makePage();
    // "/moved" does not contain this text and "/page" does, so the first question is allowed and
    // the second refused.
    recorder.refused = "/page";
    page->loadRequest(server.url("/moved"));
    ASSERT_TRUE(reported());
    // The delegate is asked twice: before the load goes out, and again with the final address once
    // the redirect is known. Its no to the second leaves the page blank although the request had
    // been made.
    EXPECT_EQ(recorder.asked, (std::vector<std::string>{server.url("/moved"), server.url("/page")}));
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"failed -1002"});
    EXPECT_EQ(page->getURL(), "about:blank");
    EXPECT_EQ(title(), "");
}

TEST_F(NetworkPage, AServerThatNeverAnswersHoldsUpNoTurnAndAStopDropsTheLoad) {
    server.route("GET", "/silent", gate.handler("<title>Late</title>"));
    server.start();
    // Only the stop can end the worker in time, not the time-out.
    NetworkPageLoader::Options options;
    // Ten minutes, far beyond the 30 seconds that until() waits.
    options.timeoutMs = 600000;
    install(options);
    makePage();
    page->loadRequest(server.url("/silent"));
    // Waits for the server to see the request, so that what follows tests a load that is really
    // out and not one still waiting to start.
    ASSERT_TRUE(until([&] { return gate.arrived() == 1; }));
    // The request is out; the loop goes on turning, its page still loading.
    for (int i = 0; i < 100; ++i) loop.turn(false);
    EXPECT_TRUE(page->isFetching());
    EXPECT_TRUE(page->isLoading());
    EXPECT_TRUE(recorder.lines.empty());
    EXPECT_EQ(page->evaluateScript("1 + 1").value_or(""), "2");  // the page still answers

    // Stopped: the worker gives up (its request is cancelled), and the late
    // answer, had it come, reaches nothing.
    page->stopLoading();
    EXPECT_FALSE(page->isLoading());
    // The gate is still closed, so no answer can have ended the worker; only the cancel can.
    ASSERT_TRUE(until([&] { return *workersEnded == 1; }));
    gate.open();
    // Gives a late result turns in which to show up. The lines stay empty because a stop is not
    // reported, unlike the -999 when a newer load takes over.
    for (int i = 0; i < 20; ++i) loop.turn(false);
    EXPECT_TRUE(recorder.lines.empty());
    EXPECT_EQ(page->getURL(), "about:blank");
}

TEST_F(NetworkPage, ATimeOutIsAFailedLoad) {
    server.route("GET", "/silent", gate.handler("<title>Late</title>"));
    server.start();
    NetworkPageLoader::Options options;
    // Counted in real time: the loop's clock is never moved here, yet the load fails after about
    // 200 ms, long before the gate would let the answer go.
    options.timeoutMs = 200;
    install(options);
    makePage();
    page->loadRequest(server.url("/silent"));
    ASSERT_TRUE(reported());
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"failed -1001"});
}

TEST_F(NetworkPage, ANewerLoadWinsOverTheOneOut) {
    server.route("GET", "/slow", gate.handler("<title>Slow</title>"));
    server.start();
    makePage();
    page->loadRequest(server.url("/slow"));
    ASSERT_TRUE(until([&] { return gate.arrived() == 1; }));
    for (int i = 0; i < 3; ++i) loop.turn(false);
    ASSERT_TRUE(page->isFetching());
    page->loadRequest(server.url("/page"));
    // Two reports are due, the cancel of the first load and the end of the second, so reported()
    // would return too early here.
    ASSERT_TRUE(until([&] { return recorder.lines.size() == 2; }));
    // The older load's delegate hears its cancel, as for any newer load.
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"failed -999", "finished"}));
    EXPECT_EQ(title(), "Hello");
    gate.open();  // the slow answer comes now, too late
    // Waits for both workers, so that the turns after it would bring out anything the older load
    // still had to deliver.
    ASSERT_TRUE(until([&] { return *workersEnded == 2; }));
    for (int i = 0; i < 20; ++i) loop.turn(false);
    EXPECT_EQ(recorder.lines.size(), 2u);
    EXPECT_EQ(title(), "Hello");
    // The script in /page sets n to 6 * 7; reading 42 now shows that its document is still the one
    // in place.
    EXPECT_EQ(page->evaluateScript("String(n)").value_or(""), "42");
}

TEST_F(NetworkPage, APageDestroyedWhileItsWorkerIsOutIsNeverReached) {
    server.route("GET", "/slow", gate.handler("<title>Slow</title>"));
    server.start();
    makePage();
    page->loadRequest(server.url("/slow"));
    ASSERT_TRUE(until([&] { return gate.arrived() == 1; }));
    for (int i = 0; i < 3; ++i) loop.turn(false);
    ASSERT_TRUE(page->isFetching());
    // Drops the fixture's reference while the request is held at the gate.
    page = nullptr;
    // The answer comes after the page went: the worker ends and posts
    // nothing for it.
    gate.open();
    ASSERT_TRUE(until([&] { return *workersEnded == 1; }));
    for (int i = 0; i < 20; ++i) loop.turn(false);
    EXPECT_TRUE(recorder.lines.empty());

    // Also when the answer is on its way (posted, or about to be) as the
    // page goes: no turn runs between the load's end and the page's.
    makePage();
    page->loadRequest(server.url("/page"));
    loop.turn(false);  // the load starts its worker
    ASSERT_TRUE(page->isFetching());
    // until() would turn the loop and could deliver the answer, so this wait only sleeps.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (*workersEnded < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // The count runs on through the test: one from the load held at the gate and one from this
    // load.
    ASSERT_EQ(*workersEnded, 2);
    page = nullptr;
    for (int i = 0; i < 20; ++i) loop.turn(false);
    EXPECT_TRUE(recorder.lines.empty());
}

TEST_F(NetworkPage, PagesThatKeepLoadingCannotPileUpWorkers) {
    server.route("GET", "/slow", gate.handler("<title>Slow</title>"));
    server.start();
    // The number of workers out is kept for the class, not for a page. One left over from an
    // earlier test would take a place, and a load meant to fill the last one would fail.
    ASSERT_TRUE(until([] { return HeadlessPageBackend::getWorkersOut() == 0; }));
    std::vector<lang::Ptr<HeadlessPageBackend>> pages;
    // A recorder of its own for the pages that fill the places, so that recorder hears only the
    // one page too many.
    Recorder quiet;
    for (int i = 0; i < HeadlessPageBackend::MAX_WORKERS; ++i) {
        pages.push_back(new HeadlessPageBackend());
        pages.back()->setDelegate(&quiet);
        pages.back()->loadRequest(server.url("/slow"));
    }
    ASSERT_TRUE(
        until([] { return HeadlessPageBackend::getWorkersOut() == HeadlessPageBackend::MAX_WORKERS; }));
    makePage();
    page->loadRequest(server.url("/page"));
    ASSERT_TRUE(reported());
    // With no place free the load fails at once with -1; it is not queued until a worker returns.
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"failed -1"});
    EXPECT_TRUE(quiet.lines.empty());
    // Once they are back, loads go out again.
    gate.open();
    ASSERT_TRUE(until([&] { return quiet.lines.size() == pages.size(); }));
    // The loads that were held are not harmed by the refused one: each page reports one finished
    // load.
    EXPECT_EQ(quiet.lines, std::vector<std::string>(pages.size(), "finished"));
    recorder.lines.clear();
    page->loadRequest(server.url("/page"));
    ASSERT_TRUE(reported());
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"finished"});
}

TEST_F(NetworkPage, PlainHttpOutsideLoopbackIsRefusedWithoutAConnection) {
    server.start();
    // The v4-mapped form of the server's own address is not a loopback
    // address by the policy's rule, so a connection would show in the journal.
    const std::string mapped = "http://[::ffff:127.0.0.1]:" + std::to_string(server.port()) + "/page";
    server.route("GET", "/mapped", {HttpAnswer::redirect(mapped)});
    testing_support::LogCapture log;
    // The address is tried directly and as the target of a redirect. Only the second carries a
    // query, whose value must not turn up in the log.
    for (const std::string& url : {mapped, server.url("/mapped") + "?accessToken=secret"}) {
        SCOPED_TRACE(url);
        makePage();
        recorder.lines.clear();
        server.clearJournal();
        page->loadRequest(url);
        ASSERT_TRUE(reported());
        EXPECT_EQ(recorder.lines, std::vector<std::string>{"failed -1022"});
        // The redirect case does leave /mapped in the journal, so the check is for /page alone,
        // the path that only a connection to the mapped address would ask for.
        for (const auto& request : server.journal()) EXPECT_NE(request.path, "/page");
    }
    EXPECT_TRUE(log.contains("needs https"));
    EXPECT_FALSE(log.contains("secret"));  // queries are not logged
}

TEST(NetworkPageLoaderPolicy, PlainHttpOnlyToLoopbackAndTheCloudsHost) {
    NetworkPageLoader::Options options;
    // Lets plain http through to this one host at any port; a longer name that merely begins with
    // it is still refused.
    options.plainHttpHosts = {"cloud.test"};
    const struct {
        const char* url;
        int code;  // 0: allowed
    } cases[] = {
        {"http://127.0.0.1:8080/front?x=1", 0},
        {"http://127.10.20.30/", 0},
        {"http://localhost/", 0},
        {"HTTP://LOCALHOST:1/", 0},
        {"http://[::1]:80/", 0},
        {"http://[0:0:0:0:0:0:0:1]/", 0},
        {"http://cloud.test/channelfront", 0},
        {"http://CLOUD.test:8080/", 0},
        {"https://example.test/", 0},
        {"https://example.test:443/a?b#c", 0},
        {"http://127.0.0.1#@example.test/", 0},  // the fragment names no host
        {"http://example.test/", WebViewBackend::URL_ERROR_SECURE_CONNECTION_REQUIRED},
        {"http://example.test#@127.0.0.1/", WebViewBackend::URL_ERROR_SECURE_CONNECTION_REQUIRED},
        {"http://127.0.0.1.example.test/", WebViewBackend::URL_ERROR_SECURE_CONNECTION_REQUIRED},
        {"http://cloud.test.example.test/", WebViewBackend::URL_ERROR_SECURE_CONNECTION_REQUIRED},
        {"http://128.0.0.1/", WebViewBackend::URL_ERROR_SECURE_CONNECTION_REQUIRED},
        {"http://0177.0.0.1/", WebViewBackend::URL_ERROR_SECURE_CONNECTION_REQUIRED},
        {"http://127.0.0.01/", WebViewBackend::URL_ERROR_SECURE_CONNECTION_REQUIRED},
        {"http://127.1/", WebViewBackend::URL_ERROR_SECURE_CONNECTION_REQUIRED},
        {"http://2130706433/", WebViewBackend::URL_ERROR_SECURE_CONNECTION_REQUIRED},
        {"http://127.0.0.256/", WebViewBackend::URL_ERROR_SECURE_CONNECTION_REQUIRED},
        {"http://[::ffff:127.0.0.1]/", WebViewBackend::URL_ERROR_SECURE_CONNECTION_REQUIRED},
        {"http://localhost./", WebViewBackend::URL_ERROR_SECURE_CONNECTION_REQUIRED},
        {"http://127.0.0.1@example.test/", WebViewBackend::URL_ERROR_UNSUPPORTED_URL},
        {"http://user:pw@127.0.0.1/", WebViewBackend::URL_ERROR_UNSUPPORTED_URL},
        {"http://example.test\\@127.0.0.1/", WebViewBackend::URL_ERROR_UNSUPPORTED_URL},
        {"http://%31%32%37.0.0.1/", WebViewBackend::URL_ERROR_UNSUPPORTED_URL},
        {"http://127.0.0.1 .example.test/", WebViewBackend::URL_ERROR_UNSUPPORTED_URL},
        {"http://[::1/", WebViewBackend::URL_ERROR_UNSUPPORTED_URL},
        {"http://[::1]x/", WebViewBackend::URL_ERROR_UNSUPPORTED_URL},
        {"http://127.0.0.1:80x/", WebViewBackend::URL_ERROR_UNSUPPORTED_URL},
        {"http:///path", WebViewBackend::URL_ERROR_UNSUPPORTED_URL},
        {"http://", WebViewBackend::URL_ERROR_UNSUPPORTED_URL},
        {"ftp://127.0.0.1/", WebViewBackend::URL_ERROR_UNSUPPORTED_URL},
        {"file:///etc/passwd", WebViewBackend::URL_ERROR_UNSUPPORTED_URL},
        {"javascript:alert(1)", WebViewBackend::URL_ERROR_UNSUPPORTED_URL},
        {"//127.0.0.1/", WebViewBackend::URL_ERROR_UNSUPPORTED_URL},
        {"", WebViewBackend::URL_ERROR_UNSUPPORTED_URL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // New for each case, so a code or reason from the case before cannot pass for this one's.
        WebViewBackend::Error error;
        std::string why;
        const bool allowed = NetworkPageLoader::allows(options, c.url, error, why);
        EXPECT_EQ(allowed, c.code == 0);
        if (c.code != 0) {
            EXPECT_EQ(error.code, c.code);
            EXPECT_FALSE(why.empty());
        }
    }
}

}  // namespace
