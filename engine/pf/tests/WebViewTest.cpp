/*
 * Drives a WebView on top of a scripted page, where the test itself decides when a load finishes
 * or fails, which address the page is at and what it tries to open. Requests enter at the page, go
 * through the view's decision and come back as a bool that says whether the page may go there.
 * Their effects are read on the other sides: the listener's record, the page's scripts, loads and
 * alpha, and the links opened outside. Requests with js-call: and wv-call: come back false even
 * when they take effect, and they take effect only while the page is at an accepted address, so
 * those tests load or set one first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/LogCapture.h"
#include "engine/io/AppFolders.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/WebView.h"
#include "engine/pf/WebViewListener.h"
#include "engine/pf/WebViewScript.h"
#include "engine/pf/webview/QMWebViewController.h"
#include "engine/pf/webview/ScriptedPageBackend.h"
#include "engine/pf/webview/WebViewExternalBrowser.h"
#include "engine/pf/tests/WebViewTestSupport.h"
#include "testing/TempDir.h"

namespace {

using pf::ScriptedPageBackend;
using pf::WebView;
using pf::WebViewBackend;

// Writes every call into a record; link clicks answer `answer`.
class RecordingListener : public pf::WebViewListener {
public:
    void onWebViewPageLoaded(bool success, const std::string& title, WebView* v) override {
        record.push_back(std::string("loaded ") + (success ? "1 " : "0 ") + title);
        EXPECT_EQ(v, view);
    }
    int onWebViewLinkClicked(const std::string& url, WebView* v) override {
        record.push_back("link " + url);
        EXPECT_EQ(v, view);
        // Runs after the click is recorded but before the answer is returned, which lets a test
        // release the view in the middle of the call.
        if (onLink) onLink();
        return answer;
    }
    void onWebViewCallFromJavaScript(const std::string& call, WebView* v) override {
        record.push_back("call " + call);
        EXPECT_EQ(v, view);
    }
    std::vector<std::string> record;
    // 1 lets a clicked link load, so tests that do not care about links need not set it.
    int answer = 1;
    std::function<void()> onLink;
};

// The scope comes first because it has to be there when SetUp makes the view, and it is destroyed
// last. The view comes after the listener because it is given the listener's bare address and has
// to go before it.
struct WebViewFixture : ::testing::Test {
    ScriptedPageBackend::Scope pages;
    pftest::OpenedLinks opened;
    RecordingListener listener;
    lang::Ptr<WebView> view;

    void SetUp() override {
        view = new WebView(10, 20, 300, 200, true);
        view->setListener(&listener);
        view->initialize();
    }
    // The page made last within the scope, here the one belonging to the view from SetUp.
    ScriptedPageBackend* page() { return pages.last(); }
};

// The bridge texts as pages rely on them, character for character.
const char* const EXPECTED_NATIVE =
    "function callNativeFunction(message) {  var iframe = document.createElement('IFRAME');  "
    "iframe.setAttribute('src', 'js-call:' + message);  document.documentElement.appendChild(iframe);  "
    "iframe.parentNode.removeChild(iframe);  iframe = null;};";
// Adding the frame makes the page ask for a wv-call: address, which the native side sees as a
// navigation and refuses. The frame is taken out again at once, so the document stays as it was.
const char* const EXPECTED_WEBVIEW =
    "function callWebViewFunction(functionName) {  var iframe = document.createElement('IFRAME');  "
    "iframe.setAttribute('src', 'wv-call:' + functionName);  document.documentElement.appendChild(iframe);  "
    "iframe.parentNode.removeChild(iframe);  iframe = null;};";
// The typeof guards keep objects that the page has already defined and only fill in what is
// absent, outermost name first. The version and the two functions are set without a guard.
const char* const EXPECTED_INTERFACE =
    "if (typeof(Quilm) == 'undefined') { Quilm = {}; };\n"
    "if (typeof(Quilm.Platform) == 'undefined') { Quilm.Platform = {}; };\n"
    "if (typeof(Quilm.Platform.WebView) == 'undefined') { Quilm.Platform.WebView = {}; };\n"
    "Quilm.Platform.WebView.version = 1;\n"
    "Quilm.Platform.WebView.show = function() { callWebViewFunction('Quilm.Platform.WebView.show');};\n"
    "Quilm.Platform.WebView.hide = function() { callWebViewFunction('Quilm.Platform.WebView.hide');};\n";

TEST_F(WebViewFixture, AFinishedLoadInjectsTheBridgeThenReportsTheTitle) {
    // The view is in the tree from the start but at alpha 0, so a page can load unseen until
    // something shows it.
    EXPECT_TRUE(page()->isInViewTree());
    EXPECT_EQ(page()->getAlpha(), 0.0f);
    EXPECT_TRUE(page()->hasTransparentBackground());
    view->loadURL("https://example.test/a");
    EXPECT_EQ(page()->getLoads(), std::vector<std::string>{"load https://example.test/a"});

    page()->finishLoad("The title");
    // Three scripts in a fixed order: the two bridge texts, then the question for the title. The
    // bridge is therefore in the page before the listener hears that it has loaded.
    ASSERT_EQ(page()->getScripts().size(), 3u);
    EXPECT_EQ(page()->getScripts()[0], EXPECTED_NATIVE);
    EXPECT_EQ(page()->getScripts()[1], std::string(EXPECTED_WEBVIEW) + EXPECTED_INTERFACE);
    EXPECT_EQ(page()->getScripts()[2], "document.title");
    EXPECT_EQ(listener.record, std::vector<std::string>{"loaded 1 The title"});
}

TEST(WebViewScriptTest, GeneratedInterfaceForOtherNamespaces) {
    EXPECT_EQ(pf::WebViewScript::generateJavaScriptInterface("A", {}, 3), "if (typeof(A) == 'undefined') { A = {}; };\nA.version = 3;\n");
    // Each prefix of a dotted name gets its own guard, a before a.b, because setting a.b while a
    // is undefined would be a script error.
    EXPECT_EQ(pf::WebViewScript::generateJavaScriptInterface("a.b", {"f"}, 2),
              "if (typeof(a) == 'undefined') { a = {}; };\n"
              "if (typeof(a.b) == 'undefined') { a.b = {}; };\n"
              "a.b.version = 2;\n"
              "a.b.f = function() { callWebViewFunction('a.b.f');};\n");
}

TEST_F(WebViewFixture, FailedLoadsReportFailureExceptACancelledOne) {
    page()->setTitle("Kept");
    // A cancelled load is recognised by domain and code together and reported as a success with
    // the title the page has. The same -999 from another domain is a failure, and failures carry
    // an empty title, hence the trailing space in "loaded 0 ".
    page()->failLoad(WebViewBackend::URL_ERROR_DOMAIN, -999);
    page()->failLoad(WebViewBackend::URL_ERROR_DOMAIN, -1009);
    page()->failLoad("OtherDomain", -999);
    EXPECT_EQ(listener.record, (std::vector<std::string>{"loaded 1 Kept", "loaded 0 ", "loaded 0 "}));
    // Nothing is injected on the failure path.
    EXPECT_EQ(page()->getScripts(), std::vector<std::string>{"document.title"});
}

TEST_F(WebViewFixture, BridgeRequestsAreDecodedAndAlwaysRefused) {
    struct Case {
        const char* url;
        const char* heard;  // null: the listener hears nothing
    };
    // Decoding is all or nothing: a single bad escape, or bytes that are not UTF-8 afterwards,
    // drop the whole call. An empty message is still a call, with empty text.
    const Case cases[] = {
        {"js-call:a%20b", "call a b"},
        {"js-call:f('%C3%A9t%C3%A9')", "call f('\xC3\xA9t\xC3\xA9')"},
        {"js-call:", "call "},
        {"js-call:50%", nullptr},       // a cut escape
        {"js-call:%zz", nullptr},       // not hexadecimal
        {"js-call:%C3%28", nullptr},    // not UTF-8 once decoded
        {"js-call:%00x", "call " "\0x"},  // a NUL byte is text like any other (checked by length below)
    };
    view->loadURL("https://game.test/page.html");  // a page the bridge trusts
    for (const Case& c : cases) {
        listener.record.clear();
        // False for heard and dropped calls alike, so the return value alone does not tell whether
        // the listener was called.
        EXPECT_FALSE(page()->navigateByScript(c.url)) << c.url;
        if (c.heard == nullptr) {
            EXPECT_TRUE(listener.record.empty()) << c.url;
        } else {
            ASSERT_EQ(listener.record.size(), 1u) << c.url;
        }
    }
    // Seven bytes: "call " is five, then the NUL and the x. The length is given because a plain C
    // string would end at the NUL. This reads the record left by the last case, so the NUL case
    // has to stay last in the table.
    EXPECT_EQ(listener.record.back(), std::string("call \0x", 7));
    EXPECT_TRUE(page()->getNavigations().empty());
}

TEST_F(WebViewFixture, PageObjectShowsAndHidesTheViewAndTellsThePage) {
    view->loadURL("https://game.test/page.html");  // a page the bridge trusts
    // The navigation is refused, yet the view appears: alpha 1 over half a second, and brought to
    // the front once.
    EXPECT_FALSE(page()->request("wv-call:Quilm.Platform.WebView.show", WebViewBackend::NAVIGATION_OTHER));
    EXPECT_EQ(page()->getAlpha(), 1.0f);
    EXPECT_EQ(page()->getLastAlphaAnimation(), 0.5);
    EXPECT_EQ(page()->getFrontCount(), 1);
    // Sent as a clicked link on purpose: the wv-call: prefix is looked at before the kind of
    // navigation, so the listener is not asked about it.
    EXPECT_FALSE(page()->request("wv-call:Quilm.Platform.WebView.hide", WebViewBackend::NAVIGATION_LINK_CLICKED));
    EXPECT_EQ(page()->getAlpha(), 0.0f);
    EXPECT_FALSE(page()->request("wv-call:Quilm.Platform.WebView.close", WebViewBackend::NAVIGATION_OTHER));
    // The view is hidden by now, so an alpha that stays 0 shows that "show%20" was not taken for
    // "show".
    EXPECT_FALSE(page()->request("wv-call:Quilm.Platform.WebView.show%20", WebViewBackend::NAVIGATION_OTHER));
    EXPECT_EQ(page()->getAlpha(), 0.0f);
    // One notice for the show and one for the hide; the two unknown names add none. The page's
    // handler is looked up with typeof, so a page without one is fine, and setTimeout lets the
    // script that made the call finish first.
    const std::vector<std::string> expected = {
        "function webViewAsyncExecute() {if (typeof Quilm.Platform.WebView.onVisibilityChanged === 'function') "
        "{Quilm.Platform.WebView.onVisibilityChanged(true);}}; setTimeout(webViewAsyncExecute, 0);",
        "function webViewAsyncExecute() {if (typeof Quilm.Platform.WebView.onVisibilityChanged === 'function') "
        "{Quilm.Platform.WebView.onVisibilityChanged(false);}}; setTimeout(webViewAsyncExecute, 0);"};
    EXPECT_EQ(page()->getScripts(), expected);
    EXPECT_TRUE(listener.record.empty());
}

TEST_F(WebViewFixture, LinkDecisionCodes) {
    struct Case {
        int answer;
        const char* url;
        bool loads;
        bool opensOutside;
    };
    // 0 refuses, 1 loads and 2 opens the link outside, provided it is a kind that may go there;
    // otherwise nothing happens at all. Other values load like 1: -1 becomes a very large number
    // when unsigned, so it falls in with 7.
    const Case cases[] = {
        {0, "https://a.test/", false, false},
        {1, "https://a.test/", true, false},
        {2, "https://a.test/x?y=1", false, true},
        {2, "mailto:someone@a.test", false, true},
        {2, "javascript:alert(1)", false, false},  // refused outside too: not a kind of link we hand on
        {2, "-n http://a.test/", false, false},
        {7, "https://a.test/", true, false},
        {-1, "https://a.test/", true, false},  // compared unsigned: treated as 1
    };
    for (const Case& c : cases) {
        listener.answer = c.answer;
        opened.urls.clear();
        EXPECT_EQ(page()->clickLink(c.url), c.loads) << c.answer << " " << c.url;
        EXPECT_EQ(opened.urls.size(), c.opensOutside ? 1u : 0u) << c.answer << " " << c.url;
        if (c.opensOutside) {
            EXPECT_EQ(opened.urls[0], c.url);
        }
    }
}

TEST_F(WebViewFixture, OnlyClickedLinksAskTheListener) {
    // With 0 a link would be refused if the listener were asked, so the two requests that come
    // back true got there without it.
    listener.answer = 0;
    EXPECT_TRUE(page()->navigateByScript("https://a.test/redirect"));
    EXPECT_TRUE(page()->request("https://a.test/form", WebViewBackend::NAVIGATION_FORM_SUBMITTED));
    EXPECT_TRUE(listener.record.empty());
    EXPECT_FALSE(page()->clickLink("https://a.test/asked"));
    EXPECT_EQ(listener.record, std::vector<std::string>{"link https://a.test/asked"});
}

TEST(WebViewNoListenerTest, WithoutAListenerLinksLoadAndBridgeRequestsAreRefused) {
    ScriptedPageBackend::Scope pages;
    lang::Ptr<WebView> view(new WebView(0, 0, 10, 10, false));
    EXPECT_FALSE(pages.last()->hasTransparentBackground());
    EXPECT_TRUE(pages.last()->clickLink("https://a.test/"));
    EXPECT_FALSE(pages.last()->navigateByScript("js-call:f()"));
    pages.last()->finishLoad("t");  // no listener: nothing to tell, nothing breaks
    // Only the two bridge texts: with nobody to tell, the page is not asked for its title.
    EXPECT_EQ(pages.last()->getScripts().size(), 2u);
}

TEST_F(WebViewFixture, SettingNoListenerKeepsTheOldOne) {
    // Null is ignored and does not detach the listener: the old one goes on hearing events, so it
    // still has to outlive the view.
    view->setListener(nullptr);
    EXPECT_EQ(view->getListener(), &listener);
    page()->finishLoad("t");
    EXPECT_EQ(listener.record.size(), 1u);
}

TEST_F(WebViewFixture, ScriptsRunNowOrAfterTheCurrentTask) {
    // Plays the page's script engine: one expression has a value, and nullopt stands for a script
    // that yields none.
    page()->setEvaluator([](const std::string& s) -> std::optional<std::string> {
        if (s == "1+1") return std::string("2");
        return std::nullopt;
    });
    EXPECT_EQ(view->evaluateJavaScript("1+1"), std::optional<std::string>("2"));
    EXPECT_EQ(view->evaluateJavaScript("undefined"), std::nullopt);
    view->executeJavaScript("go()");
    // executeJavaScript returns no value. It wraps the text in a function and hands that to
    // setTimeout with 0, so the script runs once the page's current task is over.
    EXPECT_EQ(page()->getScripts().back(), "function webViewAsyncExecute() {go()}; setTimeout(webViewAsyncExecute, 0);");
}

TEST(WebViewScaleTest, PixelsBecomePointsOfTheScreen) {
    ScriptedPageBackend::Scope pages;
    // Set before the view is made, because its first frame is converted already: 10, 20, 300, 200
    // pixels at scale 2 are 5, 10, 150, 100 points.
    pages.setScreenScale(2);
    lang::Ptr<WebView> view(new WebView(10, 20, 300, 200, false));
    EXPECT_EQ(pages.last()->getFrame(), (WebViewBackend::Frame{5, 10, 150, 100}));
    view->setPosition(100, 40);
    EXPECT_EQ(pages.last()->getFrame(), (WebViewBackend::Frame{50, 20, 150, 100}));
    // Odd pixel sizes give half points and are not rounded: 101 becomes 50.5 and 41 becomes 20.5.
    // The position set before stays as it is.
    view->setSize(101, 41);
    EXPECT_EQ(pages.last()->getFrame(), (WebViewBackend::Frame{50, 20, 50.5f, 20.5f}));
}

TEST_F(WebViewFixture, ReleasingTheViewInsideACallbackIsSafeAndEndsTheCalls) {
    // A second reference to the page, so that it can still be looked at when the view has let go
    // of it.
    lang::Ptr<ScriptedPageBackend> keepPage(page());
    listener.answer = 1;
    // Drops the fixture's reference to the view while that view is still waiting for the
    // listener's answer.
    listener.onLink = [this] { view = nullptr; };
    // The answer is 1, which would normally load the link; after the callback the view must notice
    // that it has been released and return false.
    EXPECT_FALSE(keepPage->clickLink("https://a.test/"));  // the view is gone: nothing loads
    EXPECT_FALSE(keepPage->isInViewTree());
    EXPECT_EQ(keepPage->getDelegate(), nullptr);
    EXPECT_EQ(keepPage->getLoads().back(), "stop");
    listener.record.clear();
    // Both would have reached the listener before. The page has no delegate now, so the events end
    // here.
    keepPage->finishLoad("late");
    keepPage->navigateByScript("js-call:f()");
    EXPECT_TRUE(listener.record.empty());
}

// The bundle folder is set up with the fixture, before SetUp makes the view.
struct LocalPageFixture : WebViewFixture {
    pftest::BundleRoot bundle;
};

TEST_F(LocalPageFixture, LocalPagesComeFromTheBundleAsText) {
    std::filesystem::create_directories(bundle.file("pages"));
    testing_support::writeFile(bundle.file("pages/a b.html"), "<title>A</title>");
    // FF can never occur in UTF-8, so the file exists and can be read but is refused as text. The
    // length is written out: two bytes and the three of "<p>".
    testing_support::writeFile(bundle.file("bad.html"), std::string("\xff\xfe<p>", 5));
    view->loadLocalURL("pages/a b.html");
    ASSERT_EQ(page()->getLoads().size(), 1u);
    // The page gets the file's text together with an address, instead of loading the file itself.
    // The space in the name appears as %20 in that address.
    EXPECT_EQ(page()->getLoads()[0], "html file://" + pf::WebViewScript::percentEncodePath(bundle.path()) + "/pages/a%20b.html");
    EXPECT_EQ(page()->getLastHTML(), "<title>A</title>");

    // Started after the good load, so the count below holds only what the refused paths log.
    testing_support::LogCapture log;
    // A missing file, one that is not UTF-8, a path that climbs out of the bundle, an absolute one
    // and a folder: none of them loads anything, and together they log five lines.
    for (const char* path : {"pages/missing.html", "bad.html", "../bad.html", "//etc/passwd", "pages"})
        view->loadLocalURL(path);
    EXPECT_EQ(page()->getLoads().size(), 1u);
    EXPECT_EQ(log.lines().size(), 5u);
}

TEST(WebViewScriptTest, OriginsOfAddresses) {
    struct Case {
        const char* url;
        const char* origin;
    };
    // Scheme and host are put in lower case, and a port is dropped only when it is the scheme's
    // own: 443 goes from https but stays on http. What precedes an @ is not the host. Addresses
    // that have no host, or one that cannot be read for certain, give an empty origin.
    const Case cases[] = {
        {"https://game.test/a/b.html?x#y", "https://game.test"},
        {"HTTPS://Game.TEST", "https://game.test"},
        {"https://game.test:443/", "https://game.test"},
        {"http://game.test:80/", "http://game.test"},
        {"https://game.test:8443/", "https://game.test:8443"},
        {"http://game.test:443/", "http://game.test:443"},
        {"https://user:pw@game.test/", "https://game.test"},
        {"https://game.test@evil.test/", "https://evil.test"},
        {"https://evil.test\\@game.test/", "https://evil.test"},  // "\\" ends the host as "/" does
        {"https://evil.test?@game.test/", "https://evil.test"},
        {"https://[::1]:8080/", "https://[::1]:8080"},
        {"https://game.test:x/", ""},
        {"https://gam%65.test/", ""},
        {"https:///path", ""},
        {"https://game.test\tx/", ""},
        {"file:///bundle/a.html", ""},
        {"about:blank", ""},
        {"javascript:alert(1)//https://game.test/", ""},
        {"data:text/html,<p>", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(pf::WebViewScript::originOf(c.url), c.origin) << c.url;
}

TEST_F(WebViewFixture, OnlyTrustedPagesCallTheListenerAndCallsAreCapped) {
    pftest::BundleRoot bundle;
    const std::string root = "file://" + pf::WebViewScript::percentEncodePath(bundle.path());
    // Loading this page from native code makes its origin an accepted one.
    view->loadURL("https://game.test/start.html");
    // Only the origin of the address counts, so /x on the same host and port is accepted as well,
    // while the same host without the port is not. An address without an origin cannot be added.
    EXPECT_TRUE(view->allowBridgeOrigin("https://partner.test:8443/welcome"));
    EXPECT_FALSE(view->allowBridgeOrigin("about:blank"));
    struct Case {
        std::string page;
        bool heard;
    };
    const Case cases[] = {
        {"https://game.test/start.html", true},
        {"https://GAME.test:443/other?x=1", true},
        {"https://partner.test:8443/x", true},
        {root + "/web/page.html", true},
        {"file://localhost" + root.substr(7) + "/a%20b.html", true},
        {"http://game.test/", false},  // another scheme is another origin
        {"https://game.test:8080/", false},
        {"https://partner.test/x", false},
        {"https://game.test.evil.test/", false},
        {"https://game.test@evil.test/", false},
        {"https://evil.test/#https://game.test/", false},
        {root + "/../outside.html", false},
        {root + "x/page.html", false},  // a sibling folder whose name starts alike
        {"file:///etc/passwd", false},
        {"about:blank", false},
        {"data:text/html,x", false},
    };
    testing_support::LogCapture log;
    for (const Case& c : cases) {
        listener.record.clear();
        // Moves the page without a load from native code. The check follows the address the page
        // is at now, and being at an address does not make it accepted.
        page()->setPageURL(c.page);
        EXPECT_FALSE(page()->navigateByScript("js-call:ping()")) << c.page;  // refused either way
        EXPECT_EQ(listener.record.size(), c.heard ? 1u : 0u) << c.page;
    }
    EXPECT_TRUE(log.contains("Dropped a call from a page the bridge does not trust: https://evil.test"));

    page()->setPageURL("https://game.test/start.html");
    // A call of exactly the limit is heard and one with a single byte more is dropped whole, not
    // cut short. The record is five bytes longer than the call because of "call ".
    const std::string longest(pf::QMWebViewController::MAX_CALL_BYTES, 'a');
    listener.record.clear();
    page()->navigateByScript("js-call:" + longest);
    page()->navigateByScript("js-call:" + longest + "a");
    ASSERT_EQ(listener.record.size(), 1u);
    EXPECT_EQ(listener.record[0].size(), 5 + longest.size());
    // The page object shows and hides the view for trusted pages only; native code always may.
    page()->setPageURL("https://game.test/start.html");
    EXPECT_FALSE(page()->request("wv-call:Quilm.Platform.WebView.show", WebViewBackend::NAVIGATION_OTHER));
    EXPECT_EQ(page()->getAlpha(), 1.0f);
    for (const char* untrusted : {"https://evil.test/", "about:blank", "data:text/html,x", "file:///etc/passwd"}) {
        page()->setPageURL(untrusted);
        // Counted before each try, so that each page has to add a line of its own and cannot pass
        // on an earlier one's.
        const int refused = log.count("Dropped a call from a page the bridge does not trust");
        EXPECT_FALSE(page()->request("wv-call:Quilm.Platform.WebView.hide", WebViewBackend::NAVIGATION_OTHER));
        // The view was shown above, so an alpha still at 1 means that the hide was ignored.
        EXPECT_EQ(page()->getAlpha(), 1.0f) << untrusted;
        EXPECT_EQ(log.count("Dropped a call from a page the bridge does not trust"), refused + 1) << untrusted;
    }
    page()->setPageURL("https://evil.test/");
    // The page's address does not matter here: hide() is called on the view and does not come
    // through the page. The show request after it does, and leaves the view hidden.
    view->hide();
    EXPECT_EQ(page()->getAlpha(), 0.0f);
    EXPECT_FALSE(page()->request("wv-call:Quilm.Platform.WebView.show", WebViewBackend::NAVIGATION_OTHER));
    EXPECT_EQ(page()->getAlpha(), 0.0f);
}

}  // namespace
