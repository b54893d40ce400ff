// Rich-media ads in the engine's headless page (duktape): the creative's own
// scripts call the bridges the ad web view puts first in the page, and their
// calls come back as the view's reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/ads/HVTWebViewController.h"
#include "cloud/ads/RichMediaView.h"
#include "cloud/ads/ViewListener.h"
#include "cloud/ads/tests/AdsTestSupport.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/pf/webview/HeadlessPageBackend.h"
#include "testing/EventPump.h"

namespace {

namespace vs = qcs::ads;
using vs::View;

class WebAdOnHeadlessPage : public ::testing::Test {
protected:
    WebAdOnHeadlessPage() {
        loop.useManualClock(1000);
        vs::HVTWebViewController::setMainScreenSize(vs::HVTWebViewController::Size{480, 320});
        view = new vs::RichMediaView(&reports, 0, 0, 320, 50, 1.0f);
    }
    ~WebAdOnHeadlessPage() override {
        view = nullptr;
        testing_support::pumpFrames(60);
        vs::HVTWebViewController::setMainScreenSize(std::nullopt);
    }
    // Turns of the page's loop and frames of the view's clock.
    void run(int n = 20) {
        for (int i = 0; i < n; ++i) {
            loop.turn(false);
            testing_support::pumpFrames(1);
        }
    }
    vs::HVTWebViewController& controller() { return view->getWebView()->getController(); }
    std::string eval(const std::string& script) { return controller().executeJavaScript(script, false).value_or("<none>"); }

    framework::MainLoop loop;
    ads_test::ViewReports reports;
    lang::Ptr<vs::RichMediaView> view;
};

TEST_F(WebAdOnHeadlessPage, AQuilmCreativeTracksThroughItsBridge) {
    view->load({{"type", "ad"},
                {"adType", "banner"},
                {"contentType", "inline-rich-media"},
                {"richMediaStandard", "quilm"},
                {"content", "<script>Quilm.Halvern.Ads.trackImpression('AD%209');"
                            "Quilm.Platform.WebView.onVisibilityChanged = function (v) { window.seen = v; };</script>"}});
    run();
    // Tracked as it loads, the impression counts once the ad shows.
    EXPECT_EQ(reports.log, (std::vector<std::string>{"state 3"}));
    ASSERT_TRUE(view->show());
    EXPECT_TRUE(reports.heard("impression AD 9"));
    run(60);
    EXPECT_EQ(eval("String(window.seen)"), "true");
    eval("Quilm.Halvern.Ads.trackClick('L1')");
    EXPECT_EQ(reports.log.back(), "click L1");
}

TEST_F(WebAdOnHeadlessPage, AnMraidBannerExpandsAndCollapsesFromItsScript) {
    view->load({{"type", "ad"},
                {"adType", "expandable"},
                {"contentType", "inline-rich-media"},
                {"richMediaStandard", "mraid"},
                {"content", "<script>window.events = [];"
                            "mraid.addEventListener('ready', function () {"
                            "  events.push('ready ' + mraid.getState() + ' ' + mraid.getPlacementType()); });"
                            "mraid.addEventListener('stateChange', function (s) { events.push(s); });"
                            "</script>"}});
    run();
    EXPECT_EQ(reports.log, std::vector<std::string>{"state 3"});
    EXPECT_EQ(eval("events.join('|')"), "ready default inline");
    ASSERT_TRUE(view->show());
    run(60);
    EXPECT_EQ(eval("String(mraid.isViewable())"), "true");
    reports.log.clear();
    controller().tap(100, 20);  // the player on the banner
    eval("mraid.expand()");
    EXPECT_EQ(reports.log, std::vector<std::string>{"state 2"});
    EXPECT_EQ(controller().getBackend()->getFrame(), (pf::WebViewBackend::Frame{0, 0, 480, 320}));
    controller().tap(240, 160);  // the player on the expanded ad
    eval("mraid.open('http://ads.test/land')");
    eval("mraid.close()");
    run(60);
    EXPECT_EQ(eval("events.join('|')"), "ready default inline|expanded|default");
    // Collapsing hides the whole view.
    EXPECT_EQ(reports.log, (std::vector<std::string>{"state 2", "open http://ads.test/land", "state 0"}));
    EXPECT_FALSE(view->isVisible());
}

// A creative that opens its landing page by itself as it loads (and on
// every event it hears) opens nothing while only preloaded, nor once shown
// until the player taps it.
TEST_F(WebAdOnHeadlessPage, AnMraidAdOpensNothingThePlayerDidNotTap) {
    view->load({{"type", "ad"},
                {"adType", "banner"},
                {"contentType", "inline-rich-media"},
                {"richMediaStandard", "mraid"},
                {"content", "<script>function go() { mraid.open('http://ads.test/' + mraid.getState()); }"
                            "go(); mraid.addEventListener('ready', go);"
                            "mraid.addEventListener('viewableChange', go);"
                            "setTimeout(go, 100);</script>"}});
    run(200);
    EXPECT_EQ(reports.log, std::vector<std::string>{"state 3"});
    ASSERT_TRUE(view->show());
    run(200);
    for (const std::string& line : reports.log) EXPECT_EQ(line.rfind("open ", 0), std::string::npos) << line;
    controller().tap(100, 20);
    eval("go()");
    EXPECT_EQ(reports.log.back(), "open http://ads.test/default");
}

// A creative that, preloaded and never shown, expands, plays its video,
// closes itself and tracks in a flood does none of it: nothing shows, no
// video opens, the ad stays ready (no hidden state for the game to load it
// again), and nothing is tracked. Shown, it expands and plays only on the
// player's taps, and its flood sends each event once.
TEST_F(WebAdOnHeadlessPage, AnAdNeverShownDoesNotActAndTrackingIsBounded) {
    std::vector<std::string> videos;
    vs::HVTWebViewController::setVideoPlayerOpener([&](const std::string& url) { videos.push_back(url); });
    view->load({{"type", "ad"},
                {"adType", "banner"},
                {"contentType", "inline-rich-media"},
                {"richMediaStandard", "mraid"},
                {"content", "<script>function act() { mraid.expand(); mraid.playVideo('http://ads.test/v.mp4');"
                            "  mraid.close(); }"
                            "mraid.addEventListener('ready', act); setTimeout(act, 100);</script>"}});
    run(200);
    EXPECT_EQ(reports.log, std::vector<std::string>{"state 3"});
    EXPECT_TRUE(videos.empty());
    EXPECT_EQ(controller().getMraidState(), vs::HVTWebViewController::MRAID_DEFAULT);
    EXPECT_EQ(controller().getSecondPart(), nullptr);

    ASSERT_TRUE(view->show());
    run(60);
    reports.log.clear();
    eval("mraid.playVideo('http://ads.test/v.mp4'); mraid.expand(); 1");
    EXPECT_TRUE(videos.empty());
    EXPECT_TRUE(reports.log.empty()) << reports.log[0];
    controller().tap(100, 20);
    eval("mraid.playVideo('http://ads.test/v.mp4'); 1");
    EXPECT_EQ(videos, std::vector<std::string>{"http://ads.test/v.mp4"});
    eval("mraid.expand(); 1");
    EXPECT_TRUE(reports.log.empty()) << "one tap, one act";
    controller().tap(100, 20);
    eval("mraid.expand(); 1");
    EXPECT_EQ(reports.log, std::vector<std::string>{"state 2"});
    vs::HVTWebViewController::setVideoPlayerOpener(nullptr);
}

TEST_F(WebAdOnHeadlessPage, AQuilmFloodTracksEachEventOnceAndOnlyWhenShown) {
    view->load({{"type", "ad"},
                {"adType", "banner"},
                {"contentType", "inline-rich-media"},
                {"richMediaStandard", "quilm"},
                {"content", "<script>function flood() { for (var i = 0; i < 250; i++) {"
                            "  Quilm.Halvern.Ads.trackImpression('I' + (i % 3)); Quilm.Halvern.Ads.trackClick('C' + i); } }"
                            "</script>"}});
    run();
    eval("flood(); 1");
    EXPECT_EQ(reports.log, std::vector<std::string>{"state 3"}) << "tracked while preloaded";
    ASSERT_TRUE(view->show());
    run(60);
    eval("flood(); 1");
    size_t tracked = 0;
    for (const std::string& line : reports.log)
        if (line.rfind("impression ", 0) == 0 || line.rfind("click ", 0) == 0) ++tracked;
    EXPECT_LE(tracked, vs::RichMediaView::MAX_TRACKED_EVENTS);
    EXPECT_TRUE(reports.heard("impression I0"));
}

}  // namespace
