// Our own creatives (the local cloud's pages/ads) in the real web engine, as
// the ads' web view shows them: drawn through our renderer and read back,
// tapped through the engine's input, their bridge calls coming back as the
// view's reports.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/ads/HVTWebViewController.h"
#include "cloud/ads/RichMediaView.h"
#include "cloud/ads/ViewListener.h"
#include "cloud/ads/WebEndCard.h"
#include "cloud/ads/tests/AdsTestSupport.h"
#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/Window.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/gr/gles2/GL_StateCache.h"
#include "cloud/ads/tests/WpeTestLoop.h"
#include "engine/pf/tests/WebProcesses.h"
#include "engine/pf/tests/WpePageDrawn.h"
#include "engine/pf/webview/WpePageBackend.h"
#include "testing/EventPump.h"
#include "testing/HeadlessGL.h"
#include "testing/ImageCompare.h"
#include "testing/TempDir.h"
#include "testing/cloud/CloudPages.h"

namespace {

namespace vs = qcs::ads;
using pf::WebViewBackend;
using pf::WpePageBackend;
using vs::View;

constexpr int AD_W = 480, AD_H = 320;

class WebAdOnWpe : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(WpePageBackend::isAvailable(why)) << "the web engine does not start here: " << why;
        WebViewBackend::setFactory([] { return lang::Ptr<WebViewBackend>(new WpePageBackend()); });
        vs::HVTWebViewController::setMainScreenSize(vs::HVTWebViewController::Size{AD_W, AD_H});
        gr::gles2::GL_StateCache::reset();
        context = gr::gles2::GL_Context::create(AD_W, AD_H, 0, nullptr);
    }
    void TearDown() override {
        view = nullptr;
        until([] { return false; }, 0.05);
        vs::HVTWebViewController::setMainScreenSize(std::nullopt);
        WebViewBackend::setFactory(nullptr);
    }
    bool until(const std::function<bool()>& done, double seconds = 20) { return ads_test::untilOnWpe(loop, done, seconds); }
    void load(const std::string& creative, const std::string& adType, const std::string& standard, float x, float y,
              float w, float h) {
        view = new vs::RichMediaView(&reports, x, y, w, h, 1.0f);
        view->load({{"type", "ad"},
                    {"adType", adType},
                    {"contentType", "inline-rich-media"},
                    {"richMediaStandard", standard},
                    {"content", std::string(*localcloud::CloudPages::file("ads/" + creative))}});
        ASSERT_TRUE(until([&] { return reports.heard("state 3"); })) << creative << " did not get ready";
    }
    WpePageBackend* page() {
        return dynamic_cast<WpePageBackend*>(view->getWebView()->getController().getBackend());
    }
    std::string eval(const std::string& script) {
        return view->getWebView()->getController().executeJavaScript(script, false).value_or("<none>");
    }
    // Shows the ad and steps until its page has drawn all it holds.
    void showAndDraw() {
        ASSERT_TRUE(view->show());
        ASSERT_NE(page(), nullptr);
        ASSERT_TRUE(until([&] { return page()->getFramesReceived() > 0; }));
        ASSERT_TRUE(pf_test::untilPageDrawnWhole(*page(), [&] { step(); })) << "the ad's page was not drawn whole";
        // The views' own appearances (a fade, a slide) run on the frame
        // clock: a second of it.
        testing_support::pumpFrames(60);
    }
    void settle() { until([] { return false; }, 0.5); }
    // One turn of the loop and one frame of the views' clock.
    void step() {
        loop.turn(false);
        WpePageBackend::pump();
        testing_support::pumpFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Until a page covers the middle of the screen, then a moment more.
    bool drawnOver() {
        const bool drawn = until([&] { return (screen().at(AD_W / 2, AD_H / 2) & 0xFFFFFF) != 0x102040u; });
        settle();
        return drawn;
    }
    testing_support::Picture screen() {
        context->clear(0xFF402010, true, true, false);
        // A page lies in the key window where one is set (in its order),
        // else the engine draws it by itself.
        if (std::shared_ptr<qcs::ui::Window> window = qcs::ui::KeyWindow::get()) window->render(context.get());
        WpePageBackend::drawAll(context.get());
        context->flush();
        context->captureScreen(dir.file("screen.png"));
        return testing_support::readPng(dir.file("screen.png"));
    }
    bool matches(const char* golden) {
        return testing_support::matchesGolden(screen(), testing_support::sourcePath(std::string("cloud/ads/tests/golden/") + golden),
                                              24, testing_support::keptFolderFor(dir.path()));
    }
    // As the game's touches go: to the ad's controller (its close area
    // takes the tap), then to the page.
    void tap(float x, float y) {
        if (view && view->getWebView() && view->getWebView()->getController().tap(x, y)) return;
        ASSERT_TRUE(WpePageBackend::touchAll(0, 1, x, y));
        until([] { return false; }, 0.03);
        ASSERT_TRUE(WpePageBackend::touchAll(2, 1, x, y));
    }

    framework::MainLoop loop;
    testing_support::HeadlessGL gl{AD_W, AD_H};
    lang::Ptr<gr::gles2::GL_Context> context;
    testing_support::TempDir dir;
    ads_test::ViewReports reports;
    lang::Ptr<vs::RichMediaView> view;
};

TEST_F(WebAdOnWpe, TheInterstitialFillsTheScreenAndItsCloseControlClosesIt) {
    load("interstitial.html", "interstitial", "mraid", 0, 0, 0, 0);
    showAndDraw();
    EXPECT_TRUE(matches("wpe-interstitial.png"));
    reports.log.clear();
    tap(AD_W - 32, 32);
    ASSERT_TRUE(until([&] { return reports.heard("state 0"); })) << "the close control did not close the ad";
    EXPECT_FALSE(view->isVisible());
}

TEST_F(WebAdOnWpe, TheEndCardShowsTheGameAndClosesFromItsControl) {
    load("endcard.html", "interstitial", "mraid", 0, 0, 0, 0);
    showAndDraw();
    EXPECT_TRUE(matches("wpe-endcard.png"));
    reports.log.clear();
    tap(AD_W - 32, 32);
    ASSERT_TRUE(until([&] { return reports.heard("state 0"); }));
}

// The end card a video ad shows after its video, in the ads' web view.
struct EndCardHeard : vs::VideoEndCard::Listener {
    void onEndCardLoaded(bool success) override { log.push_back(success ? "loaded" : "failed"); }
    void onEndCardLinkClicked(const std::string& url) override { log.push_back("link " + url); }
    void onEndCardTrackEvent(const std::string& type, const std::string& id) override {
        log.push_back(type + " " + id);
    }
    void onEndCardClosed() override { log.push_back("closed"); }
    std::vector<std::string> log;
};

TEST_F(WebAdOnWpe, AVideoAdsEndCardLoadsIsPresentedAndClosesFromItsControl) {
    EndCardHeard heard;
    vs::WebEndCard card(&heard);
    card.present();  // not loaded yet: nothing shows
    EXPECT_EQ(WpePageBackend::getLiveCount(), 0);
    card.load(std::string(*localcloud::CloudPages::file("ads/endcard.html")), "mraid");
    ASSERT_TRUE(until([&] { return !heard.log.empty(); }));
    ASSERT_EQ(heard.log, std::vector<std::string>{"loaded"});
    card.present();
    ASSERT_TRUE(drawnOver());
    EXPECT_TRUE(matches("wpe-endcard.png"));
    tap(AD_W - 32, 32);
    ASSERT_TRUE(until([&] { return heard.log.size() > 1; }));
    EXPECT_EQ(heard.log, (std::vector<std::string>{"loaded", "closed"}));
}

TEST_F(WebAdOnWpe, TheBannerDrawsTracksItsImpressionAndAClick) {
    load("banner.html", "banner", "quilm", 80, 270, 320, 50);
    // Its impression, tracked as it loads, counts once it shows.
    EXPECT_FALSE(reports.heard("impression banner"));
    showAndDraw();
    EXPECT_TRUE(reports.heard("impression banner"));
    // The banner's green band lies where the view is, the clear colour around it.
    const testing_support::Picture shot = screen();
    EXPECT_EQ(shot.at(20, 290) & 0xFFFFFF, 0x102040u);
    const uint32_t band = shot.at(84, 275);
    EXPECT_GT((band >> 8) & 0xFF, 0x60u) << std::hex << band;
    EXPECT_LT(band & 0xFF, 0x40u) << std::hex << band;
    tap(200, 295);
    EXPECT_TRUE(until([&] { return reports.heard("click banner-play"); }));
}

// The banner slides down from above the screen into its place on the key
// window's frame clock.
TEST_F(WebAdOnWpe, TheBannerSlidesDownIntoItsPlace) {
    auto window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, AD_W, AD_H});
    qcs::ui::KeyWindow::set(window);
    load("banner.html", "banner", "quilm", 80, 270, 320, 50);
    showAndDraw();
    const auto green = [](uint32_t c) { return ((c >> 8) & 0xFF) > 0x60u && (c & 0xFF) < 0x40u; };
    testing_support::Picture shot = screen();
    EXPECT_EQ(shot.at(84, 275) & 0xFFFFFF, 0x102040u) << "still above the screen";
    window->advance(0.35f);
    shot = screen();
    EXPECT_TRUE(green(shot.at(84, 115))) << std::hex << shot.at(84, 115);
    EXPECT_EQ(shot.at(84, 275) & 0xFFFFFF, 0x102040u);
    window->advance(0.35f);
    shot = screen();
    EXPECT_TRUE(green(shot.at(84, 275))) << std::hex << shot.at(84, 275);
    EXPECT_EQ(shot.at(84, 115) & 0xFFFFFF, 0x102040u);
    qcs::ui::KeyWindow::set(nullptr);
}

TEST_F(WebAdOnWpe, TheExpandableOneGrowsOnATapAndItsControlCollapsesIt) {
    load("expandable.html", "expandable", "mraid", 80, 0, 320, 50);
    showAndDraw();
    reports.log.clear();
    tap(240, 25);
    ASSERT_TRUE(until([&] { return reports.heard("state 2"); })) << "the tap did not expand the ad";
    EXPECT_EQ(page()->getFrame(), (WebViewBackend::Frame{0, 0, float(AD_W), float(AD_H)}));
    ASSERT_TRUE(until([&] { return eval("document.body.className") == "expanded"; }));
    settle();
    tap(AD_W - 28, 28);
    ASSERT_TRUE(until([&] { return reports.heard("state 0"); })) << "the close control did not collapse the ad";
}

// A shown ad whose web process dies ends, as hidden, instead of staying an
// empty view with its close button over a paused game.
TEST_F(WebAdOnWpe, AShownAdWhosePageCrashesEnds) {
    load("banner.html", "banner", "quilm", 80, 270, 320, 50);
    showAndDraw();
    reports.log.clear();
    int killed = 0;
    for (const pf_test::WebProcess& p : pf_test::webProcesses())
        if (::kill(p.pid, SIGKILL) == 0) ++killed;
    ASSERT_GT(killed, 0);
    ASSERT_TRUE(until([&] { return reports.heard("state 0"); })) << "the crashed ad stayed shown";
    EXPECT_FALSE(view->isVisible());
}

}  // namespace
