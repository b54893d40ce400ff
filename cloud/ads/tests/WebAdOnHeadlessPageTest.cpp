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
    EXPECT_EQ(reports.log, (std::vector<std::string>{"impression AD 9", "state 3"}));
    ASSERT_TRUE(view->show());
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

}  // namespace
