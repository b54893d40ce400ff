/*
 * Runs a ChannelWebView over a headless page backend and checks both directions of its traffic.
 * Native methods go out as scripts; the test page answers each with a log call that names the
 * function and gives its arguments as JSON, which Recorder keeps and the fixture parses back.
 * Loads and answers arrive while the main loop turns, so a test must turn the loop before it looks
 * at the recorder. The recorded calls are cleared between steps, so that a wait cannot end on an
 * earlier answer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cloud/channel/ChannelModel.h"
#include "cloud/channel/ChannelPageCalls.h"
#include "cloud/channel/ChannelViewOptions.h"
#include "cloud/channel/ChannelWebView.h"
#include "cloud/channel/ChannelWebViewListener.h"
#include "cloud/channel/tests/ChannelTestSupport.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/pf/WebView.h"
#include "engine/pf/webview/HeadlessPageBackend.h"
#include "engine/util/JSON.h"
#include "testing/EventPump.h"

namespace {

using channel_test::HttpPages;
using pf::HeadlessPageBackend;

// Keeps each report in arrival order. The web view gets a plain pointer to it, so the recorder
// must live at least as long as the web view reports.
struct Recorder : channel::ChannelWebViewListener {
    void onWebViewPageLoaded(bool success, const std::string& title, pf::WebView*) override {
        // The flag becomes a prefix so that one string comparison checks both values: a successful
        // load titled Channel is kept as "1 Channel".
        loads.push_back(std::string(success ? "1 " : "0 ") + title);
    }
    int onWebViewLinkClicked(const std::string& url, pf::WebView*) override {
        links.push_back(url);
        // The web view hands this 1 back to its caller; without a listener the answer is 0.
        return 1;
    }
    void onWebViewCallFromJavaScript(const std::string& call, pf::WebView*) override { calls.push_back(call); }
    // What the test page said it received: "name [args as JSON]".
    std::vector<std::string> heard() const {
        // Rebuilt from calls each time, so clearing calls empties this too. Calls other than
        // logDebug, such as ready, are left out.
        std::vector<std::string> lines;
        for (const std::string& call : calls)
            if (channel::recognizePageCall(call) == channel::PageCall::LogDebug)
                lines.push_back(channel::parseLogDebug(call));
        return lines;
    }
    std::vector<std::string> loads, links, calls;
};

struct ChannelWebViewTest : ::testing::Test {
    framework::MainLoop loop;
    channel_test::ChannelCloud env;
    HttpPages pages;
    Recorder recorder;
    // Declared last, so it is released before the recorder, pages, cloud and loop declared above
    // it.
    lang::Ptr<channel::ChannelWebView> web;

    void SetUp() override {
        // The loop's clock is set by hand, while turnUntil measures its limit on the steady clock,
        // so a wait ends even though loop time stands still.
        loop.useManualClock(1000);
        env.configure();
        web = new channel::ChannelWebView(0, 0, 320, 240, &recorder);
    }
    // Turns until done; pages come in on workers, which get a moment
    // between turns.
    bool turnUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + testing_support::EVENT_WAIT_LIMIT;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            loop.turn(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Asked once more after the loop, so a condition met during the last turn still counts;
        // false means the time ran out. The condition runs many times and must not change
        // anything.
        return done();
    }
    std::string frontUrl() {
        return env.cloud.address() + "/channelfront/1.2/cinemaPanel?accessToken=" +
               env.cloud.tokens().issue("access", "dev1", 0, std::chrono::seconds(3600)).value;
    }
    // The cast is unchecked and holds only while the tests run with the headless backend.
    HeadlessPageBackend* page() { return static_cast<HeadlessPageBackend*>(web->getWebView()->getBackend()); }
    // Loads the cloud's front page and waits for its ready call.
    void loadFront() {
        // The ASSERT macros need a function that returns void, and a failure leaves only this
        // helper, not the test that called it.
        ASSERT_TRUE(web->loadURL(frontUrl()));
        ASSERT_TRUE(turnUntil([&] { return !recorder.calls.empty(); }));
        ASSERT_EQ(recorder.calls.front(), "Quilm.Platform.Channel.ready");
        // Drops the ready call, so that later checks see only what the page sends after this
        // point.
        recorder.calls.clear();
    }
    // The arguments the page heard for its function name, parsed back.
    util::JSON heardArguments(const std::string& name) {
        // EXPECT instead of ASSERT, because this helper returns a value.
        EXPECT_TRUE(turnUntil([&] { return !recorder.heard().empty(); })) << name;
        const std::vector<std::string> lines = recorder.heard();
        recorder.calls.clear();
        util::JSON args;
        // A prefix test that also demands exactly one answer. The added space keeps "show" from
        // matching "showBackButton".
        if (lines.size() != 1 || lines[0].rfind(name + " ", 0) != 0) {
            ADD_FAILURE() << "page heard " << (lines.empty() ? "nothing" : lines[0]) << ", expected " << name;
            return args;
        }
        // For "onVideoWatched [\"x\",0]" the name has 14 characters, so parsing starts at index
        // 15, the opening bracket.
        args.parse(lines[0].substr(name.size() + 1));
        return args;
    }
};

TEST_F(ChannelWebViewTest, TheFrontPageComesOverHttpAndHearsItsInitialDataExactly) {
    loadFront();
    EXPECT_EQ(recorder.loads, (std::vector<std::string>{"1 Channel"}));
    EXPECT_FALSE(page()->isVisible());  // hidden until shown
    web->show();
    EXPECT_TRUE(page()->isVisible());

    channel::ChannelModel model("");
    channel::ChannelViewOptions options = env.configuration->getViewOptions();
    options.opening = "videos";
    env.configuration->setViewOptions(options);
    bool first = false;
    // Marked in the order b, a, while the expected script lists a first: the order of marking must
    // not show in the data.
    model.setVideoWatched("b", first);
    model.setVideoWatched("a", first);
    web->onInitialized(*env.configuration, model, "1700000000", "tok", "app1");
    // The literal before the base URL already ends in a quote, so substr(1) drops the opening
    // quote of the encoded URL and keeps its closing one.
    const std::string expected = "{\"accessToken\":\"tok\",\"clientId\":\"app1\",\"lastOpenedTimestamp\":\"1700000000\","
                                 "\"opening\":\"videos\",\"platformVersion\":\"2.0\",\"url\":\"" +
                                 util::JSON(env.configuration->getBaseUrl()).toString().substr(1) +
                                 ",\"watchedVideos\":{\"a\":1,\"b\":1}}";
    EXPECT_EQ(web->getLastScript(), "Quilm.Front.Channel.API.v2.onInitialized(" + expected + ")");
    util::JSON args = heardArguments("v2.onInitialized");
    ASSERT_TRUE(args.isArray());
    EXPECT_EQ(args[0].getString("url"), env.configuration->getBaseUrl());
    EXPECT_EQ(args[0].getObject("watchedVideos").size(), 2u);

    // No watched video and no opening: null watched videos, no opening member.
    options.opening = "";
    env.configuration->setViewOptions(options);
    const std::string data = channel::ChannelWebView::initialData(*env.configuration, channel::ChannelModel(""), "",
                                                                  "", "");
    util::JSON initial;
    initial.parse(data);
    // Both checks are needed: the member has to be present and hold null, not be left out as
    // opening is.
    EXPECT_TRUE(initial.hasKey("watchedVideos"));
    EXPECT_TRUE(initial.get("watchedVideos").isNull());
    EXPECT_FALSE(initial.hasKey("opening"));
}

TEST_F(ChannelWebViewTest, EveryScriptRunsInThePageAndCarriesHostileValuesUnchanged) {
    loadFront();
    // Each value could end or change a carelessly built script: quotes, a final backslash, a
    // closing script tag, line breaks, and U+2028 and U+2029, which older JavaScript treats as
    // line ends inside strings. The literal is split before "ara" because a hex escape would
    // swallow the a. The length 8 keeps the NUL and the four bytes after it.
    const std::string hostile[] = {
        "plain",
        "a\"b",
        "back\\slash\\",
        "</script><script>send('Quilm.Platform.Channel.close')</script>",
        "line\nbreak\r\ttab",
        "sep\xe2\x80\xa8" "ara\xe2\x80\xa9tors",
        "\"); send('Quilm.Platform.Channel.close'); (\"",
        "' + x + '",
        std::string("nul\0byte", 8),
        "",
    };
    for (const std::string& sent : hostile) {
        SCOPED_TRACE(sent);
        // The page echoes what it got as JSON, which keeps every byte.
        const std::string& value = sent;
        web->onVideoWatched(sent, true);
        util::JSON args = heardArguments("onVideoWatched");
        ASSERT_EQ(args.getArray().size(), 2u);
        EXPECT_EQ(args[0].getString(), value);
        // The watched flag travels as a number, so true comes back as 1.
        EXPECT_EQ(args[1].getInt(), 1);

        web->onAccessTokenUpdated(sent);
        EXPECT_EQ(heardArguments("onAccessTokenUpdated")[0].getString(), value);

        web->openChannel(sent, "g" + sent);
        args = heardArguments("openChannel");
        EXPECT_EQ(args[0].getString("channelId"), value);
        EXPECT_EQ(args[0].getString("groupId"), "g" + value);

        web->openDefaultView(sent);
        EXPECT_EQ(heardArguments("v2.openDefaultView")[0].getString("groupId"), value);

        // The value goes in as timestamp, token and client id at once; the last two are read back.
        web->onInitialized(*env.configuration, channel::ChannelModel(""), sent, sent, sent);
        args = heardArguments("v2.onInitialized");
        EXPECT_EQ(args[0].getString("accessToken"), value);
        EXPECT_EQ(args[0].getString("clientId"), value);
    }

    // The scripts without text arguments, exactly.
    const struct {
        // A row pairs a native call with the exact script it must produce and the line the page
        // logs. The two texts differ in spacing: ("x", 0) is sent, ["x",0] is heard.
        std::function<void()> call;
        std::string script;
        std::string heard;
    } plain[] = {
        {[&] { web->onVideoWatched("x", false); }, "Quilm.Front.Channel.API.onVideoWatched(\"x\", 0)",
         "onVideoWatched [\"x\",0]"},
        {[&] { web->onVideoPlayerError(4); }, "Quilm.Front.Channel.API.onVideoPlayerError(4)", "onVideoPlayerError [4]"},
        {[&] { web->onActivated(true); }, "Quilm.Front.Channel.API.onActivated(true)", "onActivated [true]"},
        {[&] { web->onActivated(false); }, "Quilm.Front.Channel.API.onActivated(false)", "onActivated [false]"},
        {[&] { web->onBackKeyUp(); }, "Quilm.Front.Channel.API.onBackKeyUp()", "onBackKeyUp []"},
        {[&] { web->showPage(); }, "Quilm.Front.Channel.API.show()", "show []"},
        {[&] { web->dimPage(); }, "Quilm.Front.Channel.API.dim()", "dim []"},
        {[&] { web->reloadData(); }, "Quilm.Front.Channel.API.reloadData()", "reloadData []"},
        {[&] { web->showBackButton(); }, "Quilm.Front.Channel.API.showBackButton()", "showBackButton []"},
        {[&] { web->openChannel("c", "g"); }, "Quilm.Front.Channel.API.openChannel({\"channelId\":\"c\",\"groupId\":\"g\"})",
         "openChannel [{\"channelId\":\"c\",\"groupId\":\"g\"}]"},
    };
    for (const auto& c : plain) {
        c.call();
        EXPECT_EQ(web->getLastScript(), c.script);
        ASSERT_TRUE(turnUntil([&] { return !recorder.heard().empty(); })) << c.script;
        EXPECT_EQ(recorder.heard(), (std::vector<std::string>{c.heard}));
        // Without this the next row's wait would end at once on this row's answer.
        recorder.calls.clear();
    }
    // No hostile value made the page call anything but logDebug.
    for (const std::string& call : recorder.calls) EXPECT_EQ(channel::recognizePageCall(call), channel::PageCall::LogDebug);
}

TEST_F(ChannelWebViewTest, OnlyWebAddressesAreLoaded) {
    // Besides foreign schemes, the list has near misses: http without a host, a scheme that merely
    // starts with http, and a leading space.
    const std::string refused[] = {"javascript:send('Quilm.Platform.Channel.ready')",
                                   "file:///etc/passwd",
                                   "data:text/html,<script>send('x')</script>",
                                   "ftp://example.test/",
                                   "http://",
                                   "httpx://example.test/",
                                   " http://example.test/",
                                   ""};
    for (const std::string& url : refused) EXPECT_FALSE(web->loadURL(url)) << url;
    // There is no event to wait for when nothing should happen, so a fixed number of turns gives a
    // wrongly started load the chance to show itself.
    for (int i = 0; i < 20; ++i) loop.turn(false);
    EXPECT_TRUE(pages.requested.empty());
    EXPECT_EQ(page()->getURL(), "about:blank");
    // The scheme is matched without regard to case.
    EXPECT_TRUE(channel::ChannelWebView::isWebAddress("HTTPS://example.test/"));
}

TEST_F(ChannelWebViewTest, APageOfAnotherOriginCannotCallNativeCode) {
    loadFront();
    pages.others["http://elsewhere.test/front"] =
        "<title>Other</title><script>setTimeout(function () { callNativeFunction('Quilm.Platform.Channel.ready'); "
        "}, 0)</script>";
    // The page navigates itself, so the new address does not pass through loadURL.
    page()->evaluateScript("location = 'http://elsewhere.test/front'");
    // Two loads, because the front page's own load is already recorded.
    ASSERT_TRUE(turnUntil([&] { return recorder.loads.size() == 2; }));
    EXPECT_EQ(recorder.loads.back(), "1 Other");
    // The other page calls from a timer, so the loop turns on after its load before the absence of
    // calls is checked.
    for (int i = 0; i < 20; ++i) loop.turn(false);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(ChannelWebViewTest, WithoutAListenerReportsAreDroppedAndLinksNotLoaded) {
    lang::Ptr<channel::ChannelWebView> alone = new channel::ChannelWebView(0, 0, 10, 10, nullptr);
    EXPECT_EQ(alone->onWebViewLinkClicked("http://x.test/", alone->getWebView()), 0);
    // With no listener these two calls have nothing to report to; the test passes if they simply
    // return.
    alone->onWebViewPageLoaded(true, "t", alone->getWebView());
    alone->onWebViewCallFromJavaScript("Quilm.Platform.Channel.ready", alone->getWebView());
    EXPECT_EQ(web->onWebViewLinkClicked("http://x.test/", web->getWebView()), 1);
    EXPECT_EQ(recorder.links, (std::vector<std::string>{"http://x.test/"}));
}

TEST_F(ChannelWebViewTest, AWebViewThatOutlivesItsChannelWebViewReportsToNoOne) {
    loadFront();
    // This reference keeps the inner view alive after the fixture's pointer to its owner is
    // dropped. The view must then have lost its listener, or the page's call would reach a
    // destroyed object.
    lang::Ptr<pf::WebView> kept = web->getWebView();
    web = nullptr;
    kept->executeJavaScript("send('Quilm.Platform.Channel.close')");
    for (int i = 0; i < 20; ++i) loop.turn(false);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(kept->getListener(), nullptr);
}

}  // namespace
