// Pages in the real web engine (WPE WebKit), headless: drawn through our
// renderer and read back, tapped, typed into, scrolled, bridged both ways,
// kept to their budget and to the addresses they may reach. Every wait is
// bounded: an engine that does not start fails the test, never hangs it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/framework/App.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/gr/gles2/GL_StateCache.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/WebView.h"
#include "engine/pf/WebViewListener.h"
#include "engine/pf/tests/WebProcesses.h"
#include "engine/pf/tests/WebViewRecordingListener.h"
#include "engine/pf/webview/PageShot.h"
#include "engine/pf/webview/WpePageBackend.h"
#include "testing/Cli.h"
#include "testing/HeadlessGL.h"
#include "testing/HttpTestServer.h"
#include "testing/ImageCompare.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"
#include "testing/TestCertificate.h"

namespace {

using pf::WebView;
using pf::WebViewBackend;
using pf::WpePageBackend;
using testing_support::HttpAnswer;

constexpr double WAIT_SECONDS = 20;

bool engineReady(std::string& why) {
    return WpePageBackend::isAvailable(why);
}

// Records what a page reports to its delegate.
struct Recorder : WebViewBackend::Delegate {
    bool shouldStartLoad(const std::string& url, WebViewBackend::NavigationType type) override {
        asked.push_back(url);
        types.push_back(type);
        return !refuse || !refuse(url);
    }
    void didFinishLoad() override {
        ++finished;
        if (onFinish) onFinish();
    }
    void didFailLoad(const WebViewBackend::Error& error) override { failures.push_back(error.code); }
    std::vector<std::string> asked;
    std::vector<WebViewBackend::NavigationType> types;
    std::function<bool(const std::string&)> refuse;
    std::function<void()> onFinish;
    int finished = 0;
    std::vector<int> failures;
};

using Listener = pf_test::RecordingListener;

struct WpeFixture : ::testing::Test {
    framework::MainLoop loop;
    testing_support::HttpTestServer server;

    void SetUp() override {
        std::string why;
        ASSERT_TRUE(engineReady(why)) << "the web engine does not start here: " << why;
        WebViewBackend::setFactory([] { return lang::Ptr<WebViewBackend>(new WpePageBackend()); });
        server.start();
    }
    void TearDown() override {
        WebViewBackend::setFactory(nullptr);
        // Let the engine let go of what the test left.
        until([] { return false; }, 0.05);
    }
    // Turns our loop (which pumps the engine) until done or time runs out.
    static bool until(const std::function<bool()>& done, double seconds = WAIT_SECONDS) {
        framework::MainLoop* loop = framework::MainLoop::getCurrent();
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            if (loop) loop->turn(false);
            WpePageBackend::pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void page(const std::string& path, const std::string& html) {
        server.route("GET", path, {HttpAnswer::text(html, "text/html")});
    }
    static lang::Ptr<WpePageBackend> shown(Recorder& recorder, float width = 320, float height = 240) {
        lang::Ptr<WpePageBackend> p(new WpePageBackend());
        p->setDelegate(&recorder);
        p->createView(WebViewBackend::Frame{0, 0, width, height}, false);
        p->setAlpha(1, 0);
        return p;
    }
    // The page's answer to a script that may run more than once (a read):
    // a web process slow to answer misses a tick's script wait and that
    // answer is not kept, so the script is asked again at later ticks
    // until it is answered, the page closes or time runs out.
    static std::string eval(WpePageBackend& p, const std::string& script, double seconds = WAIT_SECONDS) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (std::optional<std::string> answer = p.evaluateScript(script)) return *answer;
            if (p.isClosed() || std::chrono::steady_clock::now() >= end) return "<none>";
            // A few ticks: while the earlier ask is out the page is not
            // waited on, and each ask is queued behind it.
            until([] { return false; }, 0.05);
        }
    }
};

// ---- drawing -----------------------------------------------------------------

const char* const PICTURE_PAGE = R"HTML(<!DOCTYPE html><html><head><style>
  html, body { margin: 0; background: #ffffff; }
  #band { width: 320px; height: 80px; background: linear-gradient(to right, #ff0000, #0000ff); }
  h1 { margin: 8px; font: bold 32px "DejaVu Sans", sans-serif; color: #000000; }
  #box { width: 100px; height: 60px; margin-left: 8px; background: #808080; }
</style></head><body>
<div id="band"></div><h1>Tessel</h1><div id="box"></div>
<script>document.getElementById('box').style.background = 'rgb(0, 160, 0)';</script>
</body></html>)HTML";

TEST_F(WpeFixture, APageDrawsItsTextGradientAndScriptMadeChangeAsTheGolden) {
    testing_support::HeadlessGL gl(320, 240);
    gr::gles2::GL_StateCache::reset();
    lang::Ptr<gr::gles2::GL_Context> context(gr::gles2::GL_Context::create(320, 240, 0, nullptr));
    pf::PageShot shot;
    shot.html = PICTURE_PAGE;
    shot.url = "about:blank";
    shot.width = 320;
    shot.height = 240;
    // The shot's own script turns the text's colour, after the page's own.
    shot.script = "document.querySelector('h1').style.color = 'rgb(0, 0, 200)'; 1";
    shot.timeoutSeconds = WAIT_SECONDS;
    std::string why;
    ASSERT_TRUE(shot.render(*context, why)) << why;
    testing_support::TempDir dir;
    context->captureScreen(dir.file("page.png"));
    const testing_support::Picture picture = testing_support::readPng(dir.file("page.png"));
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 240);
    // 0xAABBGGRR: the band runs from red on the left to blue on the right.
    const uint32_t left = picture.at(2, 40), right = picture.at(317, 40);
    EXPECT_GT(left & 0xFF, 0xE0u);
    EXPECT_LT((left >> 16) & 0xFF, 0x20u);
    EXPECT_GT((right >> 16) & 0xFF, 0xE0u);
    EXPECT_LT(right & 0xFF, 0x20u);
    const uint32_t middle = picture.at(160, 40);
    EXPECT_NEAR(int(middle & 0xFF), 0x80, 0x18);
    // The page's script made the box green.
    const uint32_t box = picture.at(50, 160);
    EXPECT_EQ(box & 0xFFFFFF, 0x00A000u) << std::hex << box;
    // The text is drawn, in the shot script's blue.
    int blue = 0;
    for (int y = 88; y < 130; ++y)
        for (int x = 8; x < 160; ++x) {
            const uint32_t c = picture.at(x, y);
            blue += (c & 0xFF) < 0x40 && ((c >> 8) & 0xFF) < 0x40 && ((c >> 16) & 0xFF) > 0x90;
        }
    EXPECT_GT(blue, 200);
    EXPECT_TRUE(testing_support::matchesGolden(
        picture, testing_support::sourcePath("engine/pf/tests/golden/wpe-page.png"), 24,
        testing_support::keptFolderFor(dir.path())));
}

TEST_F(WpeFixture, AViewDrawsWhereItIsPlacedAtTheScreensScale) {
    testing_support::HeadlessGL gl(200, 150);
    gr::gles2::GL_StateCache::reset();
    lang::Ptr<gr::gles2::GL_Context> context(gr::gles2::GL_Context::create(200, 150, 0, nullptr));
    Recorder recorder;
    lang::Ptr<WpePageBackend> p(new WpePageBackend());
    p->setDelegate(&recorder);
    p->createView(WebViewBackend::Frame{50, 40, 100, 60}, false);
    p->setAlpha(1, 0);
    p->loadHTMLString("<body style='margin:0;background:rgb(255,128,0)'></body>", "about:blank");
    ASSERT_TRUE(until([&] { return recorder.finished > 0 && p->getFramesReceived() > 0; }));
    // BGRA: the page's orange, not the blank page before it.
    ASSERT_TRUE(until([&] {
        const std::vector<uint8_t>& px = p->getFramePixels();
        return !px.empty() && px[0] == 0 && px[2] == 255;
    }));
    EXPECT_EQ(p->getFrameWidth(), 100);
    EXPECT_EQ(p->getFrameHeight(), 60);
    context->clear(0xFF000000, true, true, false);
    WpePageBackend::drawAll(context.get());
    context->flush();
    testing_support::TempDir dir;
    context->captureScreen(dir.file("s.png"));
    const testing_support::Picture picture = testing_support::readPng(dir.file("s.png"));
    EXPECT_EQ(picture.at(100, 70) & 0xFFFFFF, 0x0080FFu);  // inside: the page
    EXPECT_EQ(picture.at(20, 20) & 0xFFFFFF, 0u);          // outside: what was there
    EXPECT_EQ(picture.at(149, 99) & 0xFFFFFF, 0x0080FFu);
    EXPECT_EQ(picture.at(151, 101) & 0xFFFFFF, 0u);
    // Hidden, it draws nothing.
    p->setAlpha(0, 0);
    context->clear(0xFF000000, true, true, false);
    WpePageBackend::drawAll(context.get());
    context->flush();
    context->captureScreen(dir.file("h.png"));
    EXPECT_EQ(testing_support::readPng(dir.file("h.png")).at(100, 70) & 0xFFFFFF, 0u);
}

// The warm-up of a page's drawing needs no engine, leaves the render state's
// alpha as it was and nothing of itself once the frame's clear covers it.
TEST(WpeWarmDrawing, DrawsUnderTheClearAndLeavesTheStateAsItWas) {
    testing_support::HeadlessGL gl(64, 48);
    gr::gles2::GL_StateCache::reset();
    lang::Ptr<gr::gles2::GL_Context> context(gr::gles2::GL_Context::create(64, 48, 0, nullptr));
    const int livePages = WpePageBackend::getLiveCount();
    context->getRenderState().alpha = 0.75f;
    WpePageBackend::warmDrawing(context.get());
    EXPECT_EQ(context->getRenderState().alpha, 0.75f);
    EXPECT_EQ(WpePageBackend::getLiveCount(), livePages);
    // What it drew is there before the clear (it was drawn for real) ...
    testing_support::TempDir dir;
    context->flush();
    context->captureScreen(dir.file("w.png"));
    EXPECT_NE(testing_support::readPng(dir.file("w.png")).at(1, 1) & 0xFFFFFF, 0u);
    // ... and gone after it.
    context->clear(0xFF000000, true, true, false);
    context->flush();
    context->captureScreen(dir.file("c.png"));
    const testing_support::Picture cleared = testing_support::readPng(dir.file("c.png"));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(cleared.at(x, y) & 0xFFFFFF, 0u) << x << "," << y;
    // A null context is no error.
    WpePageBackend::warmDrawing(nullptr);
}

// Later frames change a few rows; the picture drawn follows each change and
// keeps the rows that did not change, whichever of its textures it shows.
TEST_F(WpeFixture, EachChangeOfThePageIsDrawnAndTheRestKept) {
    testing_support::HeadlessGL gl(200, 150);
    gr::gles2::GL_StateCache::reset();
    lang::Ptr<gr::gles2::GL_Context> context(gr::gles2::GL_Context::create(200, 150, 0, nullptr));
    Recorder recorder;
    lang::Ptr<WpePageBackend> p(new WpePageBackend());
    p->setDelegate(&recorder);
    p->createView(WebViewBackend::Frame{0, 0, 100, 60}, false);
    p->setAlpha(1, 0);
    p->loadHTMLString(
        "<body style='margin:0;background:rgb(255,128,0)'>"
        "<div id='b' style='margin-top:20px;height:10px;background:rgb(0,255,0)'></div></body>",
        "about:blank");
    testing_support::TempDir dir;
    int shot = 0;
    auto drawn = [&](int x, int y) {
        context->clear(0xFF000000, true, true, false);
        WpePageBackend::drawAll(context.get());
        context->flush();
        const std::string file = dir.file("s" + std::to_string(++shot) + ".png");
        context->captureScreen(file);
        return testing_support::readPng(file).at(x, y) & 0xFFFFFF;
    };
    // The frame's pixel as the drawn picture gives it (BGRA in, 0xBBGGRR out).
    auto framePixel = [&](int x, int y) {
        const std::vector<uint8_t>& px = p->getFramePixels();
        const size_t i = (size_t(y) * size_t(p->getFrameWidth()) + size_t(x)) * 4;
        return px.size() <= i + 2 ? 0u : (uint32_t(px[i]) << 16) | (uint32_t(px[i + 1]) << 8) | px[i + 2];
    };
    struct Step {
        const char* colour;  // the band's new colour, none for the page as loaded
        uint32_t expected;   // as drawn
    };
    ASSERT_TRUE(until([&] { return recorder.finished > 0; }));
    const Step steps[] = {{nullptr, 0x00FF00u},
                          {"rgb(0,0,255)", 0xFF0000u},
                          {"rgb(255,0,0)", 0x0000FFu},
                          {"rgb(0,0,255)", 0xFF0000u}};
    for (const Step& step : steps) {
        if (step.colour)
            p->sendScript(std::string("document.getElementById('b').style.background = '") + step.colour +
                          "'");
        ASSERT_TRUE(until([&] { return framePixel(50, 25) == step.expected; })) << step.expected;
        // Drawn twice: the second draw of one frame must show the same.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(drawn(50, 25), step.expected) << step.expected;
            EXPECT_EQ(drawn(50, 5), 0x0080FFu) << step.expected;
            EXPECT_EQ(drawn(50, 45), 0x0080FFu) << step.expected;
        }
    }
}

// The title a load is reported with is the page's, even when the page is
// busy right after its load (the engine hears of the title a little after
// the load ends, and a script asking for it would find the page spinning).
TEST_F(WpeFixture, TheTitleIsKnownWhenTheLoadIsReportedEvenOnAPageBusyAfterIt) {
    Recorder r;
    std::vector<std::string> titles;
    lang::Ptr<WpePageBackend> p = shown(r);
    r.onFinish = [&] { titles.push_back(p->pageTitle()); };
    p->loadHTMLString(
        "<title>Busy</title><script>window.addEventListener('load', function () {"
        " setTimeout(function () { var t = Date.now(); while (Date.now() - t < 1500) {} }, 0); });"
        "</script>",
        "about:blank");
    ASSERT_TRUE(until([&] { return r.finished > 0; }));
    EXPECT_EQ(titles, std::vector<std::string>{"Busy"});
    // A page without a title reports none.
    p->loadHTMLString("<body>no title</body>", "about:blank");
    ASSERT_TRUE(until([&] { return r.finished > 1; }));
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[1], "");
    EXPECT_FALSE(p->isClosed());
}

// ---- the bridge ----------------------------------------------------------------

const char* const ADDING_PAGE = R"HTML(<html><head><title>Adder</title>
<script>
  function answer(sum) { document.title = 'sum ' + sum; }
  function ask() { callNativeFunction("add(2, 3)"); }
</script></head><body></body></html>)HTML";

TEST_F(WpeFixture, TheBridgeRunsBothWaysThroughTheEngine) {
    page("/adder.html", ADDING_PAGE);
    Listener listener;
    lang::Ptr<WebView> view(new WebView(0, 0, 320, 240, false));
    view->setListener(&listener);
    listener.onCall = [](const std::string& call, WebView* v) {
        if (call == "add(2, 3)") v->executeJavaScript("answer(5)");
    };
    view->loadURL(server.url("/adder.html"));
    ASSERT_TRUE(until([&] { return !listener.record.empty(); })) << "the page did not load";
    EXPECT_EQ(listener.record[0], "loaded 1 Adder");
    // Script into the page, its results as text.
    EXPECT_EQ(view->evaluateJavaScript("6 * 7").value_or("<none>"), "42");
    EXPECT_EQ(view->evaluateJavaScript("'a' + 'b'").value_or("<none>"), "ab");
    EXPECT_FALSE(view->evaluateJavaScript("undefined").has_value());
    EXPECT_FALSE(view->evaluateJavaScript("throw new Error('no')").has_value());
    EXPECT_FALSE(view->evaluateJavaScript("({a: 1})").has_value());
    EXPECT_EQ(view->evaluateJavaScript("typeof callNativeFunction").value_or("<none>"), "function");
    // The page calls native code, which answers into the page.
    view->executeJavaScript("ask()");
    ASSERT_TRUE(until([&] { return listener.record.size() >= 2; }));
    EXPECT_EQ(listener.record[1], "call add(2, 3)");
    ASSERT_TRUE(until([&] { return view->evaluateJavaScript("document.title").value_or("") == "sum 5"; }));
    // The bridge's navigation never left the page.
    EXPECT_EQ(view->getBackend()->getPageURL(), server.url("/adder.html"));
}

// A frame of another origin inside a trusted page reaches nothing: not by
// navigating itself or the page to the bridge's schemes, not through the
// page's bridge functions (the origin rule keeps them from it); the page's
// own calls still arrive.
TEST_F(WpeFixture, AForeignFrameInsideATrustedPageCannotCallTheBridge) {
    testing_support::HttpTestServer foreign;
    foreign.route("GET", "/frame.html",
                  {HttpAnswer::text("<script>"
                                    "location.href = 'js-call:closeChannel()';"
                                    "var f = document.createElement('iframe'); f.src = 'js-call:shareText(1)';"
                                    "document.documentElement.appendChild(f);"
                                    "var g = document.createElement('iframe'); "
                                    "g.src = 'wv-call:Quilm.Platform.WebView.hide';"
                                    "document.documentElement.appendChild(g);"
                                    "try { parent.callNativeFunction('viaParent()'); } catch (e) {}"
                                    "setTimeout(function () { location.href = 'js-call:later()'; }, 300);"
                                    "</script>",
                                    "text/html")});
    foreign.start();
    page("/trusted.html", "<title>trusted</title><body><iframe id='ad' src='" + foreign.url("/frame.html") +
                              "'></iframe></body>");
    Listener listener;
    std::vector<std::string> calls;
    listener.onCall = [&](const std::string& call, WebView*) { calls.push_back(call); };
    lang::Ptr<WebView> view(new WebView(0, 0, 320, 240, false));
    view->setListener(&listener);
    view->show();
    ASSERT_TRUE(view->getBackend()->isVisible());
    view->loadURL(server.url("/trusted.html"));
    ASSERT_TRUE(until([&] { return !listener.record.empty(); })) << "the page did not load";
    ASSERT_TRUE(until([&] { return foreign.requestCount() > 0; }));
    ASSERT_TRUE(until([&] {
        return view->evaluateJavaScript("typeof callNativeFunction").value_or("") == "function";
    }));
    // Time for the frame's later call, then the page's own.
    until([] { return false; }, 1.0);
    view->executeJavaScript("callNativeFunction('own()')");
    ASSERT_TRUE(until([&] { return !calls.empty(); }));
    until([] { return false; }, 0.3);
    EXPECT_EQ(calls, std::vector<std::string>{"own()"});
    EXPECT_TRUE(view->getBackend()->isVisible()) << "the frame hid the view";
}

TEST_F(WpeFixture, CustomSchemeNavigationsReachTheDelegateBeforeTheyLoad) {
    Recorder recorder;
    recorder.refuse = [](const std::string& url) {
        return url.rfind("mraid:", 0) == 0 || url.rfind("js-call:", 0) == 0;
    };
    lang::Ptr<WpePageBackend> p = shown(recorder);
    page("/p.html", "<title>P</title><body><a id='l' href='/q.html'>q</a></body>");
    page("/q.html", "<title>Q</title>");
    page("/p2.html", "<title>P2</title><body><a id='l' href='/q.html'>q</a><script>"
                     "addEventListener('load', function () {"
                     " setTimeout(function () { document.getElementById('l').click(); }, 50); });</script></body>");
    p->loadRequest(server.url("/p.html"));
    ASSERT_TRUE(until([&] { return recorder.finished == 1; }));
    ASSERT_EQ(recorder.asked.size(), 1u);
    EXPECT_EQ(recorder.asked[0], server.url("/p.html"));
    EXPECT_EQ(recorder.types[0], WebViewBackend::NAVIGATION_OTHER);
    // From the page's script and from a frame: both asked, both refused.
    p->sendScript("location.href = 'mraid://close';");
    ASSERT_TRUE(until([&] { return recorder.asked.size() >= 2; })) << testing::PrintToString(recorder.asked);
    EXPECT_EQ(recorder.asked[1], "mraid://close");
    p->sendScript(
        "var f = document.createElement('iframe'); f.src = 'js-call:hello%20there'; "
        "document.body.appendChild(f);");
    ASSERT_TRUE(until([&] { return recorder.asked.size() >= 3; })) << testing::PrintToString(recorder.asked);
    EXPECT_EQ(recorder.asked[2], "js-call:hello%20there");
    EXPECT_EQ(eval(*p, "document.title"), "P");
    // A link the page's own script clicks, from its load, is no click of
    // the user's (native code's scripts count as the user's in the engine).
    p->sendScript("location.href = '/p2.html';");
    ASSERT_TRUE(until([&] { return recorder.finished == 2; }));
    ASSERT_TRUE(until([&] { return recorder.finished == 3; }));
    EXPECT_EQ(recorder.asked.back(), server.url("/q.html"));
    EXPECT_EQ(recorder.types.back(), WebViewBackend::NAVIGATION_OTHER);
    EXPECT_EQ(eval(*p, "document.title"), "Q");
    EXPECT_EQ(p->getPageURL(), server.url("/q.html"));
}

TEST_F(WpeFixture, ALinkTheUserTapsSaysSoAndTheHistoryGoesBackAndForward) {
    Recorder recorder;
    lang::Ptr<WpePageBackend> p = shown(recorder);
    page("/one.html", "<title>One</title><body style='margin:0'>"
                      "<a id='l' href='/two.html' style='display:block;width:320px;height:240px'>two</a></body>");
    page("/two.html", "<title>Two</title>");
    EXPECT_FALSE(p->canGoBack());
    EXPECT_FALSE(p->canGoForward());
    p->goBack();  // nothing to go back to: nothing asked
    p->loadRequest(server.url("/one.html"));
    ASSERT_TRUE(until([&] { return recorder.finished == 1 && p->getFramesReceived() > 0; }));
    EXPECT_FALSE(p->canGoBack());
    ASSERT_TRUE(WpePageBackend::touchAll(0, 1, 160, 120));
    ASSERT_TRUE(WpePageBackend::touchAll(2, 1, 160, 120));
    ASSERT_TRUE(until([&] { return recorder.finished == 2; }));
    EXPECT_EQ(recorder.types.back(), WebViewBackend::NAVIGATION_LINK_CLICKED);
    EXPECT_EQ(recorder.asked.back(), server.url("/two.html"));
    EXPECT_TRUE(p->canGoBack());
    EXPECT_FALSE(p->canGoForward());

    // Back and forward: each asked of the delegate as such, and shown.
    p->goBack();
    ASSERT_TRUE(until([&] { return recorder.finished == 3; }));
    EXPECT_EQ(eval(*p, "document.title"), "One");
    EXPECT_FALSE(p->canGoBack());
    EXPECT_TRUE(p->canGoForward());
    p->goForward();
    ASSERT_TRUE(until([&] { return recorder.finished == 4; }));
    EXPECT_EQ(eval(*p, "document.title"), "Two");
    EXPECT_EQ(p->getPageURL(), server.url("/two.html"));
    EXPECT_TRUE(p->canGoBack());
    EXPECT_FALSE(p->canGoForward());
    const size_t steps = std::count(recorder.types.begin(), recorder.types.end(),
                                    WebViewBackend::NAVIGATION_BACK_FORWARD);
    EXPECT_EQ(steps, 2u) << "each step is put to the delegate";

    // A step the delegate refuses is not taken.
    recorder.refuse = [](const std::string&) { return true; };
    p->goBack();
    until([] { return false; }, 0.5);
    EXPECT_EQ(eval(*p, "document.title"), "Two");
    EXPECT_EQ(recorder.finished, 4);
}

// ---- input -------------------------------------------------------------------

// A tapped link that asks for a new window (target=_blank, as image ads'
// are) is put to the delegate as a link click, and loads in the view when
// the delegate lets it; a window the page's script opens by itself stays
// refused, asked of no one.
TEST_F(WpeFixture, ATappedLinkToANewWindowIsALinkClick) {
    Recorder recorder;
    lang::Ptr<WpePageBackend> p = shown(recorder);
    page("/blank.html", "<title>Blank</title><body style='margin:0'>"
                        "<a id='l' href='/target.html' target='_blank' "
                        "style='display:block;width:320px;height:240px'>go</a>"
                        "<script>setTimeout(function () { window.open('/popup.html'); }, 50);</script></body>");
    page("/target.html", "<title>Target</title>");
    p->loadRequest(server.url("/blank.html"));
    ASSERT_TRUE(until([&] { return recorder.finished == 1 && p->getFramesReceived() > 0; }));
    until([] { return false; }, 0.3);
    ASSERT_TRUE(WpePageBackend::touchAll(0, 1, 160, 120));
    ASSERT_TRUE(WpePageBackend::touchAll(2, 1, 160, 120));
    ASSERT_TRUE(until([&] { return recorder.finished == 2; })) << "the tapped link went nowhere";
    EXPECT_EQ(eval(*p, "document.title"), "Target");
    const std::vector<std::string> expected = {server.url("/blank.html"), server.url("/target.html")};
    EXPECT_EQ(recorder.asked, expected);
    EXPECT_EQ(recorder.types.back(), WebViewBackend::NAVIGATION_LINK_CLICKED);
}

TEST_F(WpeFixture, ATapOnTheViewFiresTheButtonsHandlerAndTouchesElsewhereAreNotTaken) {
    Recorder recorder;
    lang::Ptr<WpePageBackend> p(new WpePageBackend());
    p->setDelegate(&recorder);
    p->createView(WebViewBackend::Frame{40, 30, 200, 100}, false);
    p->setAlpha(1, 0);
    p->loadHTMLString(
        "<title>t</title><body style='margin:0'>"
        "<button style='width:200px;height:100px' onclick=\"document.title='tapped'\">Go</button></body>",
        "about:blank");
    ASSERT_TRUE(until([&] { return recorder.finished > 0 && p->getFramesReceived() > 0; }));
    EXPECT_FALSE(WpePageBackend::touchAll(0, 7, 10, 10));  // left of the view
    EXPECT_TRUE(WpePageBackend::touchAll(0, 1, 140, 80));
    EXPECT_TRUE(WpePageBackend::touchAll(2, 1, 140, 80));
    EXPECT_FALSE(WpePageBackend::touchAll(2, 1, 140, 80));  // that touch is over
    ASSERT_TRUE(until([&] { return eval(*p, "document.title") == "tapped"; })) << eval(*p, "document.title");
}

TEST_F(WpeFixture, KeysReachTheFocusedFieldAndTheWheelScrolls) {
    Recorder recorder;
    lang::Ptr<WpePageBackend> p = shown(recorder);
    p->loadHTMLString("<body style='margin:0'><input id='f'><div style='height:3000px'></div></body>",
                      "about:blank");
    ASSERT_TRUE(until([&] { return recorder.finished > 0 && p->getFramesReceived() > 0; }));
    eval(*p, "document.getElementById('f').focus(); 1");
    for (uint32_t keysym : {0x68u, 0x69u}) {  // "h", "i"
        p->key(keysym, true);
        p->key(keysym, false);
    }
    ASSERT_TRUE(until([&] { return eval(*p, "document.getElementById('f').value") == "hi"; }))
        << eval(*p, "document.getElementById('f').value");
    p->scroll(100, 100, 0, 5);
    ASSERT_TRUE(until([&] { return eval(*p, "window.scrollY > 0 ? 'down' : 'top'") == "down"; }));
}

// Of two pages side by side, keys go to the one last touched while it
// shows, and the wheel to the one under the pointer; a touch beside both
// takes the keys from them.
TEST_F(WpeFixture, KeysGoToThePageLastTouchedAndTheWheelToThePageUnderIt) {
    const char* const html =
        "<body style='margin:0'><input id='f' style='width:100%;height:40px'>"
        "<div style='height:3000px'></div></body>";
    Recorder ra, rb;
    lang::Ptr<WpePageBackend> a(new WpePageBackend()), b(new WpePageBackend());
    a->setDelegate(&ra);
    b->setDelegate(&rb);
    a->createView(WebViewBackend::Frame{0, 0, 160, 120}, false);
    b->createView(WebViewBackend::Frame{160, 0, 160, 120}, false);
    a->setAlpha(1, 0);
    b->setAlpha(1, 0);
    a->loadHTMLString(html, "about:blank");
    b->loadHTMLString(html, "about:blank");
    ASSERT_TRUE(until([&] { return ra.finished > 0 && rb.finished > 0; }));
    const float scale = a->getScreenScale();
    auto tap = [&](float x, float y) {
        const bool taken = WpePageBackend::touchAll(0, 7, x * scale, y * scale);
        WpePageBackend::touchAll(2, 7, x * scale, y * scale);
        return taken;
    };
    auto type = [&](char c) {
        const uint32_t keysym = WpePageBackend::keysymOf(framework::App::KEY_A + (c - 'a'), false);
        const bool taken = WpePageBackend::keyAll(keysym, true);
        WpePageBackend::keyAll(keysym, false);
        return taken;
    };
    auto value = [&](WpePageBackend& p) { return eval(p, "document.getElementById('f').value"); };
    ASSERT_TRUE(tap(80, 20));  // a's field
    ASSERT_TRUE(until([&] { return eval(*a, "document.activeElement.id") == "f"; }));
    EXPECT_TRUE(type('x'));
    ASSERT_TRUE(tap(240, 20));  // b's field
    ASSERT_TRUE(until([&] { return eval(*b, "document.activeElement.id") == "f"; }));
    EXPECT_TRUE(type('y'));
    ASSERT_TRUE(until([&] { return value(*a) == "x" && value(*b) == "y"; })) << value(*a) << " " << value(*b);
    // Beside both pages: the keys are the game's again.
    EXPECT_FALSE(tap(100, 200));
    EXPECT_FALSE(type('z'));
    // Hidden, the page touched last takes none.
    ASSERT_TRUE(tap(240, 20));
    b->setAlpha(0, 0);
    EXPECT_FALSE(type('z'));
    b->setAlpha(1, 0);
    // Shown again, its own process draws before it scrolls.
    const uint64_t drawn = b->getFramesReceived();
    eval(*b, "document.body.style.background = '#fff'; 1");
    ASSERT_TRUE(until([&] { return b->getFramesReceived() > drawn; }));

    EXPECT_TRUE(WpePageBackend::scrollAll(240 * scale, 60 * scale, 0, 200));
    ASSERT_TRUE(until([&] { return eval(*b, "window.scrollY > 0 ? 'down' : 'top'") == "down"; }));
    EXPECT_EQ(eval(*a, "window.scrollY"), "0");
    EXPECT_FALSE(WpePageBackend::scrollAll(100 * scale, 200 * scale, 0, 200));
    EXPECT_EQ(value(*b), "y");
}

TEST(WpeKeys, TheHostsKeysAreTheirKeysyms) {
    using App = framework::App;
    struct Case {
        int key;
        bool shift;
        uint32_t keysym;
    };
    const Case cases[] = {{App::KEY_A, false, 'a'},
                          {App::KEY_Z, true, 'Z'},
                          {App::KEY_0, false, '0'},
                          {App::KEY_9, true, '9'},
                          {App::KEY_SPACE, false, 0x20},
                          {App::KEY_RETURN, false, 0xff0d},
                          {App::KEY_BACKSPACE, false, 0xff08},
                          {App::KEY_LEFT, false, 0xff51},
                          {App::KEY_F1, false, 0},
                          {App::KEY_ESCAPE, false, 0},
                          {App::KEY_LBUTTON, false, 0},
                          {-1, false, 0},
                          {App::KEY_COUNT, false, 0}};
    for (const Case& c : cases) EXPECT_EQ(WpePageBackend::keysymOf(c.key, c.shift), c.keysym) << c.key;
}

// ---- what a page may reach ----------------------------------------------------------

TEST_F(WpeFixture, OutsideAddressesOfOtherSchemesAndHostsAreRefused) {
    Recorder recorder;
    lang::Ptr<WpePageBackend> p = shown(recorder);
    testing_support::LogCapture log;
    const std::vector<std::string> refused = {
        "file:///etc/passwd", "javascript:document.title='x'", "data:text/html,<title>x</title>",
        "ftp://127.0.0.1/",   "http://example.invalid/",       "about:config"};
    for (const std::string& url : refused) {
        recorder.failures.clear();
        p->loadRequest(url);
        EXPECT_EQ(recorder.failures, (std::vector<int>{WebViewBackend::URL_ERROR_UNSUPPORTED_URL})) << url;
    }
    until([] { return false; }, 0.2);
    EXPECT_EQ(recorder.finished, 0);
    EXPECT_EQ(p->getPageURL(), "about:blank");
    EXPECT_TRUE(log.contains("Page not loaded from file:///etc/passwd"));
}

TEST_F(WpeFixture, APagesOwnNavigationsToFilesAndForeignPlainHttpAreRefused) {
    Recorder recorder;
    lang::Ptr<WpePageBackend> p = shown(recorder);
    page("/p.html", "<title>P</title>");
    p->loadRequest(server.url("/p.html"));
    ASSERT_TRUE(until([&] { return recorder.finished == 1; }));
    testing_support::LogCapture log;
    // The engine itself keeps a web page from local files.
    p->sendScript("location.href = 'file:///etc/hostname';");
    until([] { return false; }, 0.3);
    EXPECT_EQ(eval(*p, "document.title"), "P");
    // Plain http to a host other than loopback or the cloud's: the delegate
    // would let it go, we do not.
    const size_t asked = recorder.asked.size();
    p->sendScript("location.href = 'http://example.invalid/x';");
    ASSERT_TRUE(until([&] { return recorder.asked.size() > asked; }));
    until([] { return false; }, 0.2);
    EXPECT_EQ(eval(*p, "document.title"), "P");
    EXPECT_EQ(p->getPageURL(), server.url("/p.html"));
    EXPECT_TRUE(log.contains("A page's navigation was refused"));
    // window.open gives no window.
    EXPECT_EQ(eval(*p, "window.open('" + server.url("/p.html") + "') === null ? 'none' : 'opened'"), "none");
}

TEST_F(WpeFixture, AnUntrustedCertificateFailsTheLoad) {
    testing_support::TempDir dir;
    const testing_support::TestCertificate cert = testing_support::TestCertificate::make(dir.path());
    testing_support::HttpTestServer secure(testing_support::HttpTestServer::Tls{cert.certFile, cert.keyFile});
    secure.route("GET", "/p.html", {HttpAnswer::text("<title>secret</title>", "text/html")});
    secure.start();
    Recorder recorder;
    lang::Ptr<WpePageBackend> p = shown(recorder);
    p->loadRequest(secure.url("/p.html"));
    ASSERT_TRUE(until([&] { return !recorder.failures.empty(); }));
    EXPECT_EQ(recorder.failures[0], WebViewBackend::URL_ERROR_SERVER_CERTIFICATE_UNTRUSTED);
    EXPECT_EQ(recorder.finished, 0);
    EXPECT_NE(eval(*p, "document.title"), "secret");
}

// ---- budget and release ----------------------------------------------------------

TEST_F(WpeFixture, APageThatSpinsItsScriptsIsClosedAndTheFrameGoesOn) {
    Recorder recorder;
    lang::Ptr<WpePageBackend> p = shown(recorder);
    // A timer that spins for seconds and arms itself again at once.
    p->loadHTMLString(
        "<title>spin</title><script>function spin() { var t = Date.now(); "
        "while (Date.now() - t < 4500) {} setTimeout(spin, 0); } setTimeout(spin, 50);</script>",
        "about:blank");
    ASSERT_TRUE(until([&] { return recorder.finished > 0; }));
    until([] { return false; }, 0.3);
    testing_support::LogCapture log;
    WpePageBackend::pump();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(p->evaluateScript("document.title").has_value());
    // Within the frame's script budget (with room for a loaded machine).
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    // While that answer is out, calls give nothing at once.
    EXPECT_FALSE(p->evaluateScript("1").has_value());
    // A page that stays stuck is closed, said in the log.
    ASSERT_TRUE(until([&] { return p->isClosed(); }));
    EXPECT_TRUE(log.contains("A page was closed"));
    EXPECT_FALSE(p->evaluateScript("1").has_value());
}

// The engine's web processes under this one, killed as a crash would end them.
int killWebProcesses() {
    int killed = 0;
    for (const pf_test::WebProcess& p : pf_test::webProcesses())
        if (::kill(p.pid, SIGKILL) == 0) ++killed;
    return killed;
}

// Each page runs in a web process of its own: a page spinning its scripts
// is closed with its process, and the other pages, the one shown before it
// and one made afterwards, go on.
TEST_F(WpeFixture, APageClosedForItsBudgetTakesOnlyItsOwnProcessAlong) {
    Recorder calm;
    lang::Ptr<WpePageBackend> other = shown(calm);
    other->loadHTMLString("<title>calm</title><body style='margin:0;background:rgb(255,128,0)'></body>",
                          "about:blank");
    ASSERT_TRUE(until([&] { return calm.finished > 0 && other->getFramesReceived() > 0; }));
    Recorder spinning;
    lang::Ptr<WpePageBackend> p = shown(spinning);
    p->loadHTMLString(
        "<title>spin</title><script>function spin() { var t = Date.now(); "
        "while (Date.now() - t < 4500) {} setTimeout(spin, 0); } setTimeout(spin, 50);</script>",
        "about:blank");
    ASSERT_TRUE(until([&] { return spinning.finished > 0; }));
    until([] { return false; }, 0.3);
    EXPECT_FALSE(p->evaluateScript("document.title").has_value());
    ASSERT_TRUE(until([&] { return p->isClosed(); }));
    until([] { return false; }, 0.3);
    EXPECT_EQ(spinning.failures, (std::vector<int>{WebViewBackend::URL_ERROR_UNKNOWN}));
    EXPECT_FALSE(other->isClosed());
    EXPECT_TRUE(calm.failures.empty());
    EXPECT_EQ(eval(*other, "document.title"), "calm");
    Recorder next;
    lang::Ptr<WpePageBackend> q = shown(next);
    q->loadHTMLString("<title>after</title><body style='margin:0;background:rgb(0,0,255)'></body>",
                      "about:blank");
    ASSERT_TRUE(until([&] { return next.finished > 0; }));
    EXPECT_EQ(eval(*q, "document.title"), "after");
    ASSERT_TRUE(until([&] {
        const std::vector<uint8_t>& px = q->getFramePixels();
        return !px.empty() && px[0] == 255 && px[2] == 0;  // BGRA
    })) << "the page made afterwards drew nothing";
}

// The engine's web processes under this one that use the processor: their
// CPU time grows over a quarter of a second.
int busyWebProcesses() {
    auto webProcesses = [] {
        std::vector<std::pair<pid_t, long>> out;
        for (const pf_test::WebProcess& p : pf_test::webProcesses())
            if (p.state != 'Z') out.emplace_back(p.pid, p.cpuTicks);
        return out;
    };
    const auto before = webProcesses();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    int busy = 0;
    for (const auto& [pid, time] : webProcesses())
        for (const auto& [was, then] : before)
            if (was == pid && time > then) ++busy;
    return busy;
}

const char* const SPIN_FOREVER =
    "<title>forever</title><script>setTimeout(function () { for (;;) {} }, 50);</script>";

// A page that spins with no script of ours out to it is ended all the
// same, said in the log and to its delegate, and its process goes.
TEST_F(WpeFixture, APageThatSpinsByItselfIsClosedWithoutBeingAsked) {
    Recorder recorder;
    lang::Ptr<WpePageBackend> p = shown(recorder);
    testing_support::LogCapture log;
    p->loadHTMLString(SPIN_FOREVER, "about:blank");
    ASSERT_TRUE(until([&] { return recorder.finished > 0; }));
    ASSERT_TRUE(until([&] { return p->isClosed(); })) << "the spinning page was left running";
    until([] { return false; }, 0.2);
    EXPECT_EQ(recorder.failures, (std::vector<int>{WebViewBackend::URL_ERROR_UNKNOWN}));
    EXPECT_TRUE(log.contains("A page was closed"));
    EXPECT_TRUE(until([] { return busyWebProcesses() == 0; })) << "its process spins on";
}

// Released while it spins, a page leaves no process running.
TEST_F(WpeFixture, AReleasedSpinningPageLeavesNoProcessRunning) {
    {
        Recorder recorder;
        lang::Ptr<WpePageBackend> p = shown(recorder);
        p->loadHTMLString(SPIN_FOREVER, "about:blank");
        ASSERT_TRUE(until([&] { return recorder.finished > 0; }));
        ASSERT_TRUE(until([] { return busyWebProcesses() > 0; }, 5));
        p->setDelegate(nullptr);
    }
    EXPECT_TRUE(until([] { return busyWebProcesses() == 0; }, 5)) << "the released page's process spins on";
}

// A load that never ends fails after the loader's time-out, said once.
TEST_F(WpeFixture, ALoadThatNeverEndsFailsAfterItsTimeOut) {
    server.route("GET", "/never.html",
                 {HttpAnswer::text("<title>late</title>", "text/html").after(std::chrono::seconds(60))});
    // A picture that never comes keeps a page that came from loading.
    server.route("GET", "/hangs.html",
                 {HttpAnswer::text("<title>hangs</title><img src='/never.png'>", "text/html")});
    server.route("GET", "/never.png", {HttpAnswer::text("", "image/png").after(std::chrono::seconds(60))});
    pf::NetworkPageLoader::Options options;
    options.timeoutMs = 1500;
    WpePageBackend::setLoadOptions(options);
    for (const char* path : {"/never.html", "/hangs.html"}) {
        SCOPED_TRACE(path);
        Recorder recorder;
        lang::Ptr<WpePageBackend> p = shown(recorder);
        testing_support::LogCapture log;
        p->loadRequest(server.url(path));
        ASSERT_TRUE(until([&] { return !recorder.failures.empty(); })) << "the load never failed";
        until([] { return false; }, 0.5);
        EXPECT_EQ(recorder.failures, (std::vector<int>{WebViewBackend::URL_ERROR_TIMED_OUT}));
        EXPECT_EQ(recorder.finished, 0);
        EXPECT_TRUE(log.contains("did not load within"));
        p->setDelegate(nullptr);
    }
    WpePageBackend::setLoadOptions(pf::NetworkPageLoader::Options());
}

// A page that keeps taking memory is ended past the limit, said in the
// log and to its delegate, and the next page loads.
TEST_F(WpeFixture, APageThatTakesMemoryWithoutEndIsEndedAtItsLimit) {
    Recorder recorder;
    lang::Ptr<WpePageBackend> p = shown(recorder);
    testing_support::LogCapture log;
    // 2 GiB at most, so that a page left unlimited stops too.
    p->loadHTMLString(
        "<title>bomb</title><script>var kept = []; function grow() { var a = new Uint8Array(64 << 20); "
        "a.fill(1); kept.push(a); if (kept.length < 32) setTimeout(grow, 10); } setTimeout(grow, 50);</script>",
        "about:blank");
    ASSERT_TRUE(until([&] { return recorder.finished > 0; }));
    ASSERT_TRUE(until([&] { return p->isClosed(); }, 60)) << "the page grew without end";
    until([] { return false; }, 0.2);
    EXPECT_EQ(recorder.failures, (std::vector<int>{WebViewBackend::URL_ERROR_UNKNOWN}));
    EXPECT_TRUE(log.contains("over its memory limit"));
    Recorder next;
    lang::Ptr<WpePageBackend> q = shown(next);
    q->loadHTMLString("<title>next</title>", "about:blank");
    ASSERT_TRUE(until([&] { return next.finished > 0; }));
    EXPECT_EQ(eval(*q, "document.title"), "next");
}

// Every page stuck at once costs the tick one script wait, not one each.
TEST_F(WpeFixture, TheScriptWaitOfATickIsSharedByEveryPage) {
    std::vector<Recorder> recorders(8);
    std::vector<lang::Ptr<WpePageBackend>> pages;
    for (Recorder& r : recorders) {
        pages.push_back(shown(r));
        pages.back()->loadHTMLString("<title>t</title>", "about:blank");
    }
    ASSERT_TRUE(until([&] {
        return std::all_of(recorders.begin(), recorders.end(), [](const Recorder& r) { return r.finished > 0; });
    }));
    for (auto& p : pages) ASSERT_EQ(eval(*p, "1"), "1");
    WpePageBackend::pump();
    const auto start = std::chrono::steady_clock::now();
    for (auto& p : pages)
        EXPECT_FALSE(p->evaluateScript("var t = Date.now(); while (Date.now() - t < 1500) {} 1").has_value());
    // One page's wait (0.5 s), with room for a loaded machine; eight would be 4 s.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              WpePageBackend::SCRIPT_WAIT_SECONDS * 3);
}

TEST_F(WpeFixture, APageWhoseWebProcessDiesIsClosedAndItsDelegateHearsOfIt) {
    Recorder recorder;
    lang::Ptr<WpePageBackend> p = shown(recorder);
    p->loadHTMLString("<title>alive</title>", "about:blank");
    ASSERT_TRUE(until([&] { return recorder.finished > 0; }));
    EXPECT_EQ(eval(*p, "document.title"), "alive");
    testing_support::LogCapture log;
    ASSERT_GT(killWebProcesses(), 0);
    ASSERT_TRUE(until([&] { return !recorder.failures.empty(); })) << "the lost page said nothing";
    EXPECT_TRUE(p->isClosed());
    until([] { return false; }, 0.2);
    EXPECT_EQ(recorder.failures, (std::vector<int>{WebViewBackend::URL_ERROR_UNKNOWN}));
    EXPECT_TRUE(log.contains("The page's web process ended"));
    EXPECT_FALSE(p->evaluateScript("1").has_value());
    // A new page gets a process of its own and works.
    Recorder next;
    lang::Ptr<WpePageBackend> q = shown(next);
    q->loadHTMLString("<title>next</title>", "about:blank");
    ASSERT_TRUE(until([&] { return next.finished > 0; }));
    EXPECT_EQ(eval(*q, "document.title"), "next");
}

// A page whose script is busy until the test lets it go: spin() polls the
// test's server with synchronous requests (the page's thread runs nothing
// else meanwhile) until release(), so the page is busy for as long as the
// test needs, on any machine, and no longer.
struct BusyPage {
    // Shared with the server's threads, which may outlive the test's page.
    struct State {
        std::atomic<bool> released{false};
        std::atomic<int> polls{0};
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    void serve(testing_support::HttpTestServer& server, const std::string& title) {
        server.route("GET", "/busy.html",
                     {HttpAnswer::text("<title>" + title +
                                           "</title><script>window.seen = []; function spin() {"
                                           " for (;;) { var x = new XMLHttpRequest();"
                                           " x.open('GET', '/release', false); x.send();"
                                           " if (x.responseText === 'go') return; } }</script>",
                                       "text/html")});
        server.route("GET", "/release", [state = state](const testing_support::HttpRecord&) {
            ++state->polls;
            if (!state->released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return HttpAnswer::text(state->released ? "go" : "wait", "text/plain");
        });
    }
    bool spinning() const { return state->polls > 0; }
    void release() { state->released = true; }
};

// Scripts whose answer nobody waits for (bridge answers, events) reach a
// page that has not answered an earlier one yet, in order; and a page that
// spent its wait leaves another page's wait whole.
TEST_F(WpeFixture, ScriptsSentWhileAnAnswerIsOutStillReachThePageInOrder) {
    BusyPage busy;
    busy.serve(server, "busy");
    Recorder r1, r2;
    lang::Ptr<WpePageBackend> p = shown(r1);
    lang::Ptr<WpePageBackend> other = shown(r2);
    p->loadRequest(server.url("/busy.html"));
    other->loadHTMLString("<title>other</title>", "about:blank");
    ASSERT_TRUE(until([&] { return r1.finished > 0 && r2.finished > 0; }));
    EXPECT_EQ(eval(*p, "seen.length"), "0");
    WpePageBackend::pump();
    // Busy past the tick's wait: that call gives nothing, the next two are
    // not waited on at all.
    EXPECT_FALSE(p->evaluateScript("spin(); seen.push('spun'); 1").has_value());
    ASSERT_TRUE(until([&] { return busy.spinning(); })) << "the page never got busy";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(p->evaluateScript("seen.push('after'); 1").has_value());
    EXPECT_FALSE(p->evaluateScript("seen.push('last'); 1").has_value());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.1);
    busy.release();
    EXPECT_EQ(eval(*p, "seen.join(',')"), "spun,after,last");
    EXPECT_FALSE(p->isClosed());
    // The other page answers again once that is over.
    EXPECT_EQ(eval(*other, "6 * 7"), "42");
}

// A script sent for no answer, and a title the engine already holds, cost
// the frame nothing while the page is busy; the sent scripts still run, in
// order.
TEST_F(WpeFixture, ScriptsSentForNoAnswerAndTheTitleNeverWaitOnABusyPage) {
    BusyPage busy;
    busy.serve(server, "busy page");
    Recorder r;
    lang::Ptr<WpePageBackend> p = shown(r);
    p->loadRequest(server.url("/busy.html"));
    ASSERT_TRUE(until([&] { return r.finished > 0; }));
    EXPECT_EQ(eval(*p, "seen.length"), "0");
    // The engine hears of the title a little after the load ends.
    ASSERT_TRUE(until([&] { return !p->pageTitle().empty(); }));
    p->sendScript("spin(); seen.push('spun');");
    ASSERT_TRUE(until([&] { return busy.spinning(); })) << "the page never got busy";
    const auto start = std::chrono::steady_clock::now();
    p->sendScript("seen.push('next');");
    EXPECT_EQ(p->pageTitle(), "busy page");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.1);
    busy.release();
    ASSERT_TRUE(until([&] { return eval(*p, "seen.join(',')") == "spun,next"; }));
    EXPECT_FALSE(p->isClosed());
}

// A page sent a script every tick always has one out; as long as answers
// keep coming it is not taken for stalled.
TEST_F(WpeFixture, APageSentAScriptEveryTickIsNotClosedWhileItAnswers) {
    Recorder r;
    lang::Ptr<WpePageBackend> p = shown(r);
    p->loadHTMLString("<title>t</title>", "about:blank");
    ASSERT_TRUE(until([&] { return r.finished > 0; }));
    EXPECT_EQ(eval(*p, "window.n = 0; 1"), "1");
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(WpePageBackend::STALL_SECONDS * 1.5);
    int sent = 0;
    while (std::chrono::steady_clock::now() < end) {
        p->sendScript("var t = Date.now(); while (Date.now() - t < 12) {} ++n;");
        ++sent;
        WpePageBackend::pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(8));  // a frame's pace
    }
    EXPECT_FALSE(p->isClosed());
    // Each script spins 12 ms of wall time, so the page works off its
    // backlog at its own pace, slower on a busy machine: the wait ends when
    // the last has run, and only a script lost (or the page closed) takes
    // the whole time-out.
    ASSERT_TRUE(until([&] { return eval(*p, "n") == std::to_string(sent); }));
}

// Our own load of an HTML string whose address the engine rewrites is still
// ours, and the mark it set is spent on it.
TEST_F(WpeFixture, AnOwnLoadIsRecognisedUnderTheEnginesSpellingOfItsAddress) {
    page("/", "<title>root</title>");
    Recorder recorder;
    lang::Ptr<WpePageBackend> p = shown(recorder);
    std::string base = server.url("/");
    base.pop_back();  // the engine adds the empty path's slash
    p->loadHTMLString("<title>own</title>", base);
    ASSERT_TRUE(until([&] { return recorder.finished > 0; }));
    EXPECT_EQ(eval(*p, "document.title"), "own");
    EXPECT_TRUE(recorder.asked.empty()) << testing::PrintToString(recorder.asked);
    // The page's own navigation there is put to the delegate.
    recorder.refuse = [](const std::string&) { return true; };
    p->sendScript("location.href = '" + base + "';");
    ASSERT_TRUE(until([&] { return !recorder.asked.empty(); }));
    EXPECT_EQ(recorder.asked[0], server.url("/"));
    until([] { return false; }, 0.2);
    EXPECT_EQ(eval(*p, "document.title"), "own");
}

TEST_F(WpeFixture, AViewReleasedDuringItsLoadLeavesNothingRunning) {
    server.route(
        "GET", "/slow.html",
        {HttpAnswer::text("<title>slow</title>", "text/html").after(std::chrono::milliseconds(300))});
    const int before = WpePageBackend::getLiveCount();
    {
        Recorder recorder;
        lang::Ptr<WpePageBackend> p = shown(recorder);
        p->loadRequest(server.url("/slow.html"));
        ASSERT_TRUE(until([&] { return server.requestCount() > 0; }));
        EXPECT_EQ(WpePageBackend::getLiveCount(), before + 1);
        p->setDelegate(nullptr);
    }
    EXPECT_EQ(WpePageBackend::getLiveCount(), before);
    // The answer arrives for nobody; nothing breaks and a new page works.
    until([] { return false; }, 0.5);
    Recorder recorder;
    lang::Ptr<WpePageBackend> next = shown(recorder);
    next->loadHTMLString("<title>next</title>", "about:blank");
    ASSERT_TRUE(until([&] { return recorder.finished > 0; }));
    EXPECT_EQ(eval(*next, "document.title"), "next");
}

}  // namespace

// ---- the developer command -----------------------------------------------------------

namespace {

TEST(WebShotCommand, WritesThePagesPictureAfterTheScript) {
    if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "bin/tessel is not built";
    testing_support::HttpTestServer server;
    server.route("GET", "/p.html",
                 {HttpAnswer::text("<body style='margin:0;background:rgb(0,0,255)'></body>", "text/html")});
    server.start();
    testing_support::TempDir dir;
    const testing_support::CliRun run = testing_support::runTessel(
        {"web", "shot", server.url("/p.html"), dir.file("p.png"), "--size", "200x100", "--script",
         "document.body.style.background = 'rgb(255, 255, 0)'"});
    ASSERT_EQ(run.status, 0) << run.err;
    const testing_support::Picture picture = testing_support::readPng(dir.file("p.png"));
    EXPECT_EQ(picture.width, 200);
    EXPECT_EQ(picture.height, 100);
    EXPECT_EQ(picture.at(100, 50) & 0xFFFFFF, 0x00FFFFu) << std::hex << picture.at(100, 50);
}

TEST(WebShotCommand, RefusesBadArgumentsAndAddresses) {
    if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "bin/tessel is not built";
    testing_support::TempDir dir;
    EXPECT_EQ(testing_support::runTessel({"web"}).status, 2);
    EXPECT_EQ(testing_support::runTessel({"web", "shot", "https://x.test/"}).status, 2);
    EXPECT_EQ(
        testing_support::runTessel({"web", "shot", "https://x.test/", dir.file("a.png"), "--size", "0x9"})
            .status,
        2);
    EXPECT_EQ(
        testing_support::runTessel({"web", "shot", "https://x.test/", dir.file("a.png"), "--wait-ms", "-1"})
            .status,
        2);
    const testing_support::CliRun refused =
        testing_support::runTessel({"web", "shot", "file:///etc/passwd", dir.file("a.png")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("tessel web shot: "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.png")));
}

}  // namespace
