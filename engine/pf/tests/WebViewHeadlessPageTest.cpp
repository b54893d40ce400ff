/*
 * Runs pages through the headless web view backend and checks what the page, the bridge and the
 * listener each see. A page's HTML comes from a map of URLs or straight from the test, and nothing
 * loads until the main loop is turned by hand, so a test starts a load, gives it some turns, then
 * compares the listener's record and the values scripts return. Later tests put limits under
 * strain: history, timers, memory, script time, and a view deleted during a call. The last ones
 * cover the default loader for bundle files and the path from a page into Lua.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/LogCapture.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/io/AppFolders.h"
#include "engine/lang/Ptr.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "engine/pf/WebView.h"
#include "engine/pf/WebViewListener.h"
#include "engine/pf/WebViewLuaInterface.h"
#include "engine/pf/webview/HeadlessPageBackend.h"
#include "engine/pf/tests/WebViewTestSupport.h"
#include "engine/pf/tests/WebViewRecordingListener.h"
#include "testing/TempDir.h"

namespace {

using pf::HeadlessPageBackend;
using pf::WebView;

// Pages served by URL for the test's lifetime.
struct PageServer {
    // The loader is set by a static call, so it serves each headless page made while this object
    // lives, not one view. It captures this, so the object must stay where it is until the
    // destructor takes the loader away.
    PageServer() {
        HeadlessPageBackend::setPageLoader([this](const std::string& url, std::string& html,
                                                  pf::WebViewBackend::Error& error) {
            // Noted before the lookup, so an address with no page is recorded too.
            requested.push_back(url);
            auto it = pages.find(url);
            if (it == pages.end()) {
                // Returning false with the error filled in makes the load fail; the listener then
                // records "loaded 0 " with an empty title.
                error = {pf::WebViewBackend::URL_ERROR_DOMAIN, -1100};
                return false;
            }
            html = it->second;
            return true;
        });
    }
    // Runs before the map and the vector are destroyed, so no later load can reach them through
    // the captured pointer.
    ~PageServer() { HeadlessPageBackend::setPageLoader(nullptr); }
    std::map<std::string, std::string> pages;
    std::vector<std::string> requested;
};

using Listener = pf_test::RecordingListener;

// Members are destroyed in reverse order: the view's reference goes first, while the listener it
// points to, the page server and the loop still exist. Keep the view declared last.
struct HeadlessFixture : ::testing::Test {
    framework::MainLoop loop;
    PageServer server;
    Listener listener;
    lang::Ptr<WebView> view;

    void SetUp() override {
        // Page timers come due by turns of the loop, not by waiting: further down, timers of 1000
        // ms are expected to have run after 1100 turns.
        loop.useManualClock(1000);
        view = new WebView(0, 0, 320, 240, false);
        view->setListener(&listener);
    }
    // A load and a page's zero timer each need later turns, so the tests give a few turns more
    // than the steps they wait for.
    void turns(int n) {
        for (int i = 0; i < n; ++i) loop.turn(false);
    }
    // The cast is unchecked: it holds only while the view has a headless backend. The view must
    // not be null, which matters in the test that drops it.
    HeadlessPageBackend* page() { return static_cast<HeadlessPageBackend*>(view->getBackend()); }
    std::string eval(const std::string& script) { return view->evaluateJavaScript(script).value_or("<none>"); }
};

// The page asks native code to add two numbers and shows the answer it gets back.
const char* const ADDING_PAGE = R"HTML(<html><head><title>Adder</title>
<script>
  function answer(sum) { document.title = 'sum ' + sum; }
  function ask() { callNativeFunction("add(2, 3)"); }
  setTimeout(ask, 0);
</script></head><body></body></html>)HTML";

// Follows one round trip: the page loads, its zero timer calls out, the listener answers from
// inside that call by running answer(5), and the title becomes "sum 5".
TEST_F(HeadlessFixture, APageCallsNativeCodeThroughTheBridgeAndGetsItsAnswer) {
    server.pages["https://game.test/adder.html"] = ADDING_PAGE;
    listener.onCall = [](const std::string& call, WebView* v) {
        if (call == "add(2, 3)") v->executeJavaScript("answer(5)");
    };
    view->loadURL("https://game.test/adder.html");
    EXPECT_TRUE(listener.record.empty());  // loads in a later turn
    turns(5);
    // Stops the test here if entries are missing, since the next lines index the record.
    ASSERT_GE(listener.record.size(), 2u);
    // The title is still "Adder" here, which shows that the load was reported before the page's
    // timer ran.
    EXPECT_EQ(listener.record[0], "loaded 1 Adder");
    EXPECT_EQ(listener.record[1], "call add(2, 3)");  // sent as add(2,%203), decoded
    EXPECT_EQ(eval("document.title"), "sum 5");
}

TEST_F(HeadlessFixture, PagesOfOtherOriginsLoadButCannotCallNativeCode) {
    // All three pages carry the same script, so a missing "call f()" can only come from the page's
    // origin.
    const std::string caller = "<script>setTimeout(function () { callNativeFunction('f()'); }, 0)</script>";
    server.pages["https://game.test/start.html"] = "<title>Start</title>" + caller;
    server.pages["https://ads.test/landing.html"] = "<title>Landing</title>" + caller;
    server.pages["https://game.test/back.html"] = "<title>Back</title>" + caller;
    view->loadURL("https://game.test/start.html");
    turns(4);
    EXPECT_EQ(listener.record, (std::vector<std::string>{"loaded 1 Start", "call f()"}));

    testing_support::LogCapture log;
    listener.record.clear();
    EXPECT_TRUE(page()->clickLink("https://ads.test/landing.html"));  // the listener lets it load here
    turns(4);
    EXPECT_EQ(listener.record, (std::vector<std::string>{"link https://ads.test/landing.html", "loaded 1 Landing"}));
    EXPECT_TRUE(log.contains("Dropped a call from a page the bridge does not trust: https://ads.test"));
    // Its script sends the page back home: trusted again.
    listener.record.clear();
    // The record gets no "link" entry this time, because a navigation by script does not ask the
    // listener.
    eval("location = 'https://game.test/back.html'");
    turns(4);
    EXPECT_EQ(listener.record, (std::vector<std::string>{"loaded 1 Back", "call f()"}));

    // Allowed by native code, the other origin may call too.
    listener.record.clear();
    view->allowBridgeOrigin("https://ads.test");
    page()->clickLink("https://ads.test/landing.html");
    turns(4);
    EXPECT_EQ(listener.record.back(), "call f()");
}

TEST_F(HeadlessFixture, TheInjectedInterfaceIsValidScriptThatRoundTrips) {
    // The page assigns Quilm outright. Platform.WebView is still found in it below, so the
    // interface must be added to the page's own object rather than put in its place.
    server.pages["https://game.test/p"] =
        "<title>P</title><script>var seen = [];"
        "Quilm = { mine: 'kept' };"  // the page's own object under the name stays
        "</script>";
    view->loadURL("https://game.test/p");
    turns(3);
    EXPECT_EQ(eval("typeof callNativeFunction + ' ' + typeof callWebViewFunction"), "function function");
    EXPECT_EQ(eval("Quilm.Platform.WebView.version"), "1");
    EXPECT_EQ(eval("Quilm.mine"), "kept");
    EXPECT_EQ(eval("typeof Quilm.Platform.WebView.show + typeof Quilm.Platform.WebView.hide"), "functionfunction");

    view->show();
    EXPECT_EQ(page()->getAlpha(), 1.0f);
    // Without these turns the notice of show() would still be waiting when the handler is set, and
    // seen would start with an extra true.
    turns(2);  // its notice runs while the page has no handler yet
    eval("Quilm.Platform.WebView.onVisibilityChanged = function (v) { seen.push(v); }");
    // The view's alpha changes within the call itself; only the page's handler waits for a later
    // turn.
    eval("Quilm.Platform.WebView.hide()");
    EXPECT_EQ(page()->getAlpha(), 0.0f);
    EXPECT_EQ(eval("seen.join()"), "");  // told after the current task
    turns(2);
    EXPECT_EQ(eval("seen.join()"), "false");
    eval("Quilm.Platform.WebView.show()");
    turns(2);
    EXPECT_EQ(page()->getAlpha(), 1.0f);
    EXPECT_EQ(eval("seen.join()"), "false,true");
}

TEST_F(HeadlessFixture, ScriptNavigationLoadsWithoutAskingAndRelativeLinksResolve) {
    server.pages["https://game.test/dir/a.html"] = "<title>A</title><script>setTimeout(function(){ location = 'b.html?x=1 2'; }, 0)</script>";
    // The server looks addresses up by exact text, so this key also checks the result of resolving
    // 'b.html?x=1 2' against /dir/a.html: same folder, query kept, space written as %20.
    server.pages["https://game.test/dir/b.html?x=1%202"] = "<title>B</title>";
    view->loadURL("https://game.test/dir/a.html");
    turns(6);
    // No "link" entry stands between the two loads: the script's navigation was not put to the
    // listener.
    EXPECT_EQ(listener.record, (std::vector<std::string>{"loaded 1 A", "loaded 1 B"}));
    EXPECT_EQ(page()->getURL(), "https://game.test/dir/b.html?x=1%202");
    EXPECT_EQ(page()->getPagesLoaded(), 2);

    // A link the user clicks asks the listener.
    server.pages["https://game.test/c.html"] = "<title>C</title>";
    EXPECT_TRUE(page()->clickLink("/c.html"));
    turns(2);
    EXPECT_EQ(listener.record.back(), "loaded 1 C");
    // The two earlier loads hold places 0 and 1, so the question is entry 2 and the load it
    // allowed is entry 3. The relative link arrives already resolved.
    EXPECT_EQ(listener.record[2], "link https://game.test/c.html");
}

TEST_F(HeadlessFixture, APageThatNavigatesAsItLoadsGivesTheTurnBack) {
    // Asks for itself twice while still loading. If such a load were carried out at once, the
    // first turn would never return.
    server.pages["https://game.test/again"] = "<script>location = location.href; location.reload();</script>";
    view->loadURL("https://game.test/again");
    for (int i = 0; i < 20; ++i) turns(1);
    // The bounds for 20 turns are loose: at least 4 loads show that the page does keep going, at
    // most 24 that a turn does not run through load after load.
    EXPECT_GT(page()->getPagesLoaded(), 3);
    EXPECT_LT(page()->getPagesLoaded(), 25);
    // Ends the page's endless reloading before the fixture is taken down.
    view->loadURL("about:none");
    turns(2);
}

// The history as a browser keeps it, on the page itself (its own delegate).
TEST_F(HeadlessFixture, TheHistoryGoesBackAndForwardAsking) {
    // Notes each question before answering it, so a refused load is recorded as well. It is
    // declared before the page that points to it and therefore outlives it.
    struct Asked : pf::WebViewBackend::Delegate {
        bool shouldStartLoad(const std::string& url, pf::WebViewBackend::NavigationType type) override {
            asked.push_back(url + (type == pf::WebViewBackend::NAVIGATION_BACK_FORWARD ? " back-forward" : ""));
            return !refuse;
        }
        void didFinishLoad() override { ++finished; }
        void didFailLoad(const pf::WebViewBackend::Error&) override {}
        std::vector<std::string> asked;
        bool refuse = false;
        int finished = 0;
    } asked;
    for (const char* name : {"a", "b", "c"})
        server.pages[std::string("https://game.test/") + name] = std::string("<title>") + name + "</title>";
    // Made without a WebView, so the questions and load notices come straight to the delegate
    // above. It shares the fixture's loop and page server.
    lang::Ptr<HeadlessPageBackend> p(new HeadlessPageBackend());
    p->setDelegate(&asked);
    EXPECT_FALSE(p->canGoBack());
    EXPECT_FALSE(p->canGoForward());
    p->goBack();  // nothing there: nothing asked
    p->loadRequest("https://game.test/a");
    turns(2);
    p->loadRequest("https://game.test/b");
    turns(2);
    p->reload();  // the same page again: no new entry
    turns(2);
    // The loads are a, b and b again. Had the reload made an entry of its own, the step back below
    // would land on b instead of a.
    ASSERT_EQ(asked.finished, 3);
    EXPECT_TRUE(p->canGoBack());
    EXPECT_FALSE(p->canGoForward());
    // Leaves only the question of the step back to compare.
    asked.asked.clear();

    p->goBack();
    turns(2);
    EXPECT_EQ(p->getURL(), "https://game.test/a");
    EXPECT_EQ(asked.asked, std::vector<std::string>{"https://game.test/a back-forward"});
    EXPECT_FALSE(p->canGoBack());
    EXPECT_TRUE(p->canGoForward());
    p->goForward();
    turns(2);
    EXPECT_EQ(p->getURL(), "https://game.test/b");
    EXPECT_TRUE(p->canGoBack());

    // Refused, the step is not taken.
    asked.refuse = true;
    p->goBack();
    turns(2);
    // The place in the history moves only with an accepted step, so the address and the way back
    // are both as before.
    EXPECT_EQ(p->getURL(), "https://game.test/b");
    EXPECT_TRUE(p->canGoBack());
    asked.refuse = false;

    // A new page from a step back drops the pages after it.
    p->goBack();
    turns(2);
    // The history is a, b with the page standing at a. Loading c makes it a, c: nothing lies
    // ahead, and one step back gives a.
    p->loadRequest("https://game.test/c");
    turns(2);
    EXPECT_EQ(p->getURL(), "https://game.test/c");
    EXPECT_FALSE(p->canGoForward());
    p->goBack();
    turns(2);
    EXPECT_EQ(p->getURL(), "https://game.test/a");
    p->setDelegate(nullptr);
}

// The history keeps its newest entries only.
TEST_F(HeadlessFixture, TheHistoryIsBounded) {
    // With MAX_HISTORY + 5 pages numbered from 0, the five oldest, 0 to 4, fall out. The newest is
    // where the page stands, so MAX_HISTORY - 1 steps back remain and the last one reaches page 5.
    lang::Ptr<HeadlessPageBackend> p(new HeadlessPageBackend());
    for (size_t i = 0; i < HeadlessPageBackend::MAX_HISTORY + 5; ++i) {
        p->loadHTMLString("<title>" + std::to_string(i) + "</title>", "https://game.test/" + std::to_string(i));
        // Each load needs its turns before the next one starts, since a new load cancels one still
        // waiting.
        turns(2);
    }
    size_t back = 0;
    while (p->canGoBack()) {
        p->goBack();
        turns(2);
        ++back;
        // Ends the test if the steps back never run out; otherwise the loop would go on forever.
        ASSERT_LE(back, HeadlessPageBackend::MAX_HISTORY);
    }
    EXPECT_EQ(back, HeadlessPageBackend::MAX_HISTORY - 1);
    EXPECT_EQ(p->getURL(), "https://game.test/5");
}

// Calls the static resolver alone, so it needs no loop, view or page.
TEST(HeadlessPageURLTest, RelativeAddresses) {
    struct Case {
        const char* base;
        const char* ref;
        const char* expected;
    };
    // A plain name replaces the last part of the path, and a base with no path gets a slash first.
    // "#g" replaces only the fragment, while "?r" replaces the query. A reference with its own
    // scheme is kept whole, and about:blank gives nothing to resolve against, so the name comes
    // back unchanged.
    const Case cases[] = {
        {"https://a.test/x/y.html", "z.html", "https://a.test/x/z.html"},
        {"https://a.test/x/y.html", "/z.html", "https://a.test/z.html"},
        {"https://a.test", "z.html", "https://a.test/z.html"},
        {"https://a.test/x/y.html?q#f", "#g", "https://a.test/x/y.html?q#g"},
        {"https://a.test/x/y.html?q", "?r", "https://a.test/x/y.html?r"},
        {"https://a.test/x/", "//b.test/c", "https://b.test/c"},
        {"https://a.test/x/", "js-call:f()", "js-call:f()"},
        {"about:blank", "z.html", "z.html"},
    };
    for (const Case& c : cases) EXPECT_EQ(HeadlessPageBackend::resolveURL(c.base, c.ref), c.expected) << c.ref;
}

TEST_F(HeadlessFixture, LoadFailuresAndCancelledLoads) {
    view->loadURL("https://game.test/missing");
    turns(2);
    EXPECT_EQ(listener.record, std::vector<std::string>{"loaded 0 "});
    listener.record.clear();
    server.pages["https://game.test/second"] = "<title>Second</title>";
    view->loadURL("https://game.test/missing");
    view->loadURL("https://game.test/second");  // cancels the first
    turns(2);
    // The cancelled load still gets its notice, ahead of the second page's. It counts as a success
    // with an empty title, unlike the missing page above, which gives 0.
    EXPECT_EQ(listener.record, (std::vector<std::string>{"loaded 1 ", "loaded 1 Second"}));
    EXPECT_EQ(server.requested.back(), "https://game.test/second");
}

TEST_F(HeadlessFixture, BadPagesAreLoggedAndTheProcessGoesOn) {
    testing_support::LogCapture log;
    // Puts a script that does not parse, one that throws, and three that must not run ahead of a
    // good one. The last script sets reached, so it shows that none of them stops the page.
    server.pages["https://game.test/bad"] =
        "<title>Bad</title>"
        "<script>syntax error here</script>"
        "<script>throw new Error('thrown')</script>"
        "<script src='https://elsewhere.test/x.js'></script>"
        "<!-- <script>commented = true</script> -->"
        "<script type='text/template'>not script</script>"
        "<script>var reached = 'yes';</script>";
    view->loadURL("https://game.test/bad");
    turns(2);
    EXPECT_EQ(listener.record, std::vector<std::string>{"loaded 1 Bad"});
    EXPECT_EQ(eval("reached"), "yes");
    EXPECT_EQ(eval("typeof commented"), "undefined");
    EXPECT_TRUE(log.contains("thrown"));
    EXPECT_TRUE(log.contains("SyntaxError"));
    // The two are the one with a src and the template. The script inside the HTML comment is no
    // element and is not counted.
    EXPECT_TRUE(log.contains("2 script elements of the page are not run"));
    // No value comes back for undefined, for an object or for a script that throws; a number comes
    // back as its text.
    EXPECT_EQ(eval("undefined"), "<none>");
    EXPECT_EQ(eval("({})"), "<none>");
    EXPECT_EQ(eval("1 + 1"), "2");
    EXPECT_EQ(eval("null.x"), "<none>");
}

TEST_F(HeadlessFixture, APageCannotExhaustMemoryOrTimers) {
    page()->setPageTimeBudgets(1e9, 1e9);  // the heap's cap alone here
    // Each setTimeout that is accepted returns a true value and adds 1 to n, so n ends at
    // MAX_TIMERS, which must not exceed 5000 here. The delay of 1000 keeps the timers from adding
    // to n before it is read.
    page()->loadHTMLString("<script>"
                         "var n = 0; for (var i = 0; i < 5000; i++) if (setTimeout('n++', 1000)) n++;"
                         "</script>", "https://game.test/");
    turns(2);
    EXPECT_EQ(eval("n"), std::to_string(HeadlessPageBackend::MAX_TIMERS));
    EXPECT_EQ(page()->getTimerCount(), HeadlessPageBackend::MAX_TIMERS);
    testing_support::LogCapture log;
    // The string doubles on each pass, so it reaches the heap's limit after a few dozen passes.
    // The script fails and the page can still be used.
    EXPECT_EQ(eval("var s = 'x'; while (true) s = s + s; s.length"), "<none>");
    EXPECT_TRUE(log.contains("Page script error"));
    EXPECT_EQ(eval("'still ' + 'here'"), "still here");
    turns(1100);  // the timers run, once each
    // Each accepted timer adds its own 1 to the count from before, hence twice MAX_TIMERS.
    EXPECT_EQ(eval("n"), std::to_string(2 * HeadlessPageBackend::MAX_TIMERS));
    EXPECT_EQ(page()->getTimerCount(), 0u);
}

// Short for the loops below, long enough for the page's own work (the
// document model, the scripts before a loop) on a loaded machine under a
// sanitizer.
constexpr double TEST_BUDGET = 1.0;

TEST_F(HeadlessFixture, ScriptsThatNeverEndAreStoppedAtTheirTimeBudget) {
    page()->setScriptTimeBudget(TEST_BUDGET);
    page()->setPageTimeBudgets(1e9, 1e9);  // each entry alone here
    // An inline script that never ends: the page still loads, and what came before it counts.
    page()->loadHTMLString("<title>T</title><script>document.title = 'started';</script>"
                           "<script>for (;;) {}</script><script>document.title += ' after';</script>",
                           "https://game.test/");
    testing_support::LogCapture log;
    turns(2);
    // The title lacks ' after': the script behind the stopped one had no effect. That differs from
    // a script that merely throws, after which the page's later scripts still run.
    EXPECT_EQ(listener.record, (std::vector<std::string>{"loaded 1 started"}));
    EXPECT_TRUE(log.contains("ran past its time budget"));
    // Evaluated script, one that catches the error and loops again, and a timer's callback.
    const char* loops[] = {
        "for (;;) {}",
        "for (;;) { try { for (;;) {} } catch (e) {} }",
        "for (;;) { try { for (;;) {} } finally { for (;;) {} } }",
        "(function f() { try { for (;;) {} } catch (e) { return f(); } })()",
    };
    for (const char* loop : loops) {
        // The capture spans all the loops, so each one is compared with the count before it:
        // exactly one more message, even where the script tried to carry on.
        const int stopped = log.count("ran past its time budget");
        EXPECT_EQ(eval(loop), "<none>") << loop;
        EXPECT_EQ(log.count("ran past its time budget"), stopped + 1) << loop;
        EXPECT_EQ(eval("'still ' + 'here'"), "still here") << loop;  // the page stays usable
    }
    // The first timer is stopped at its budget. The second, due later, must still run once.
    eval("var ticks = 0; setTimeout(function () { for (;;) {} }, 0); setTimeout(function () { ticks++; }, 5);");
    turns(20);
    EXPECT_EQ(eval("ticks"), "1");
    // A native call made by a stopped script does not get a budget of its own.
    view->allowBridgeOrigin("https://game.test/");
    int calls = 0;
    listener.onCall = [&](const std::string&, WebView* v) {
        ++calls;
        // Runs inside the page's own endless loop. With a fresh budget for each nested script, the
        // outer loop could go on call after call.
        v->executeJavaScript("for (;;) {}");
    };
    EXPECT_EQ(eval("for (;;) callNativeFunction('again')"), "<none>");
    // How many calls fit into the budget depends on the machine; only the first is certain.
    EXPECT_GE(calls, 1);
}

TEST_F(HeadlessFixture, FinalizersThatNeverEndCannotHoldThePageWhenItGoes) {
    page()->setScriptTimeBudget(TEST_BUDGET);
    page()->setPageTimeBudgets(1e9, 1e9);
    // The global keeps the object alive as long as the page, so its finalizer first runs when the
    // page's interpreter is torn down, outside any script the page started.
    page()->loadHTMLString("<script>var keep = {}; Duktape.fin(keep, function () { for (;;) {} });</script>",
                           "https://game.test/");
    turns(2);
    // Without Duktape.fin no finalizer would be set, and the rest of the test would prove nothing.
    ASSERT_EQ(eval("typeof Duktape.fin"), "function");
    testing_support::LogCapture log;
    page()->loadHTMLString("<title>Next</title>", "https://game.test/next");  // the old page goes
    turns(2);
    EXPECT_EQ(listener.record.back(), "loaded 1 Next");
    EXPECT_TRUE(log.contains("ran past its time budget"));
}

// A timer that spins and re-arms itself never outlasts one entry's budget;
// the page's totals bound it, and a page past them is closed.
TEST_F(HeadlessFixture, APageWhoseTimersKeepTheLoopBusyIsClosedAtItsTotals) {
    struct Case {
        const char* name;
        int spinMs;
        // These are seconds, while spinMs is in milliseconds. In the second case a 30 ms spin fits
        // the turn's 0.05, but five of them make 150 ms and pass the 0.12 allowed in a second.
        double perTurn, perSecond;
    } cases[] = {
        {"one long spin", 4500, HeadlessPageBackend::TURN_SCRIPT_BUDGET, HeadlessPageBackend::SECOND_SCRIPT_BUDGET},
        {"short spins, each under the turn's total", 30, 0.05, 0.12},
    };
    for (const Case& c : cases) {
        page()->setPageTimeBudgets(c.perTurn, c.perSecond);
        // The spin watches Date.now(), which has to move on while the script runs. Arming the
        // timer again at the end makes each spin a new entry with a script budget of its own.
        page()->loadHTMLString("<script>var runs = 0; function spin() { runs++; var end = Date.now() + " +
                                   std::to_string(c.spinMs) +
                                   "; while (Date.now() < end) {} setTimeout(spin, 0); } setTimeout(spin, 0);</script>",
                               "https://game.test/");
        testing_support::LogCapture log;
        turns(60);
        EXPECT_TRUE(page()->wasClosedOverBudget()) << c.name;
        EXPECT_TRUE(log.contains("the page was closed")) << c.name;
        // No single spin may reach the limit for one entry, so the closing must come from the
        // page's totals.
        EXPECT_FALSE(log.contains("ran past its time budget")) << c.name;
        EXPECT_EQ(page()->getTimerCount(), 0u) << c.name;
        EXPECT_EQ(eval("runs"), "<none>") << c.name;  // its interpreter is gone
        // The next page starts afresh.
        page()->setPageTimeBudgets(HeadlessPageBackend::TURN_SCRIPT_BUDGET, HeadlessPageBackend::SECOND_SCRIPT_BUDGET);
        page()->loadHTMLString("<title>Next</title>", "https://game.test/next");
        turns(2);
        EXPECT_EQ(listener.record.back(), "loaded 1 Next") << c.name;
        // The mark belongs to the closed page; loading another one clears it.
        EXPECT_FALSE(page()->wasClosedOverBudget()) << c.name;
        EXPECT_EQ(eval("1 + 1"), "2") << c.name;
    }
}

TEST_F(HeadlessFixture, ThePageReachesNothingButTheBridge) {
    page()->loadHTMLString("<script>var x = 1;</script>", "https://game.test/");
    turns(2);
    // No native helpers are left where the page could reach them.
    EXPECT_EQ(eval("typeof nativeRequest + typeof nativeSetTimer + typeof nativeLog + typeof dispatchTimer"),
              "undefinedundefinedundefinedundefined");
    // Lists what the global object itself holds. callNativeFunction does not match because
    // "native" must come first, and setTimeout does not because it has no "timer" in it.
    EXPECT_EQ(eval("Object.getOwnPropertyNames(this).filter(function (k) { return /^native|timer/i.test(k); }).join()"), "");
    EXPECT_EQ(eval("typeof require + typeof print + typeof alert"), "undefinedundefinedundefined");
}

TEST_F(HeadlessFixture, AListenerThatDeletesTheViewWhileThePageCallsIsSafe) {
    view->allowBridgeOrigin("https://game.test/");
    page()->loadHTMLString("<script>function flood() { for (var i = 0; i < 10; i++) callNativeFunction('f(' + i + ')'); }</script>",
                         "https://game.test/");
    turns(2);
    int calls = 0;
    listener.onCall = [&](const std::string&, WebView*) {
        ++calls;
        view = nullptr;  // the last reference: the view goes inside the page's call
    };
    // Holds the backend beyond the view, which goes in the middle of the script. The call is made
    // on this pointer for the same reason: the fixture's helpers go through view.
    lang::Ptr<pf::WebViewBackend> p(view->getBackend());
    p->evaluateScript("flood()");
    // The script makes ten calls, but after the first there is no view left to pass them on.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(p->isInViewTree());
}

struct BundleFixture : HeadlessFixture {
    pftest::BundleRoot bundle;
    testing_support::TempDir outside;
    void SetUp() override {
        // The base fixture's page server has already set its loader in its constructor, so it is
        // taken away again before the view is made.
        HeadlessPageBackend::setPageLoader(nullptr);  // the default loader
        HeadlessFixture::SetUp();
    }
};

TEST_F(BundleFixture, DefaultLoaderServesBundleFilesOnly) {
    std::filesystem::create_directories(bundle.file("web"));
    testing_support::writeFile(bundle.file("web/index.html"),
                               "<title>Index</title><script>setTimeout(function(){ location = 'next.html'; }, 0)</script>");
    testing_support::writeFile(bundle.file("web/next.html"), "<title>Next</title>");
    testing_support::writeFile(outside.file("secret.html"), "<title>Secret</title>");
    // The link's path lies inside the bundle and its target outside, so a check of the path's text
    // alone would let it through.
    std::filesystem::create_symlink(outside.file("secret.html"), bundle.file("web/link.html"));
    view->loadLocalURL("web/index.html");
    turns(6);
    EXPECT_EQ(listener.record, (std::vector<std::string>{"loaded 1 Index", "loaded 1 Next"}));
    eval("callNativeFunction('fromTheBundle()')");  // bundle pages may call native code
    EXPECT_EQ(listener.record.back(), "call fromTheBundle()");
    listener.record.clear();
    // Four ways out of the bundle: a file elsewhere, the link, a path that climbs with "..", and
    // an address on the web. Each must fail and give no title.
    for (const std::string& url : {"file://" + outside.file("secret.html"), "file://" + bundle.file("web/link.html"),
                                   "file://" + bundle.file("web/../../") + "x", std::string("https://game.test/")}) {
        view->loadURL(url);
        turns(2);
    }
    EXPECT_EQ(listener.record, std::vector<std::string>(4, "loaded 0 "));
}

TEST_F(HeadlessFixture, ScriptsCallTheirLuaTableThroughTheBridge) {
    lang::Ptr<lua::LuaState> state(new lua::LuaState());
    pf::WebViewLuaInterface lua(state.get());
    // The same page as in the first test, now answered by Lua: add(2, 3) reaches game.web.add,
    // which sends answer(5) back to the page.
    server.pages["https://game.test/adder.html"] = ADDING_PAGE;
    const std::string code =
        "game = { web = {} }\n"
        "v = WebView.new(0, 0, 100, 100)\n"
        "function game.web.add(a, b) v:asyncExecuteJavaScript('answer(' .. (a + b) .. ')') end\n"
        "v:allowCallsFromJavaScript('game.web')\n"
        "v:setOnPageLoadedCallback(function(view, ok, title) loaded = title end)\n"
        "v:loadPage('https://game.test/adder.html')\n";
    state->executeBuffer(code.data(), static_cast<int>(code.size()), "t", nullptr);
    turns(6);
    // Read in a second chunk, after the turns in which the page loads, its timer calls Lua and the
    // answer runs. By then loaded holds the old title and the page the new one.
    const std::string check = "title = v:executeJavaScript('document.title')";
    state->executeBuffer(check.data(), static_cast<int>(check.size()), "t", nullptr);
    EXPECT_EQ(state->getGlobals()->get<std::string>("loaded"), "Adder");
    EXPECT_EQ(state->getGlobals()->get<std::string>("title"), "sum 5");
}

}  // namespace
